ruvo_fuzz_target(fuzz_hof SOURCES fuzz_hof.cpp DEPENDS ruvo_vehicle)
