ruvo_fuzz_target(fuzz_zip SOURCES fuzz_zip.cpp DEPENDS ruvo_cfg)
