ruvo_fuzz_target(fuzz_model SOURCES fuzz_model.cpp DEPENDS ruvo_model)
