ruvo_fuzz_target(fuzz_json_read SOURCES fuzz_json_read.cpp DEPENDS ruvo_cfg)
