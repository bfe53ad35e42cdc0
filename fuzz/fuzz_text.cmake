ruvo_fuzz_target(fuzz_text SOURCES fuzz_text.cpp DEPENDS ruvo_cfg)
