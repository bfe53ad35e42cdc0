ruvo_fuzz_target(fuzz_transit SOURCES fuzz_transit.cpp DEPENDS ruvo_transit)
