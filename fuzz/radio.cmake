ruvo_fuzz_target(fuzz_radio SOURCES fuzz_radio.cpp DEPENDS ruvo_cfg)
