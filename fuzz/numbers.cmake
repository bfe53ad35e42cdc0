ruvo_fuzz_target(fuzz_numbers SOURCES fuzz_numbers.cpp DEPENDS ruvo_cfg)
