ruvo_fuzz_target(fuzz_vehicle SOURCES fuzz_vehicle.cpp DEPENDS ruvo_vehicle)
