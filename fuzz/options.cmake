ruvo_fuzz_target(fuzz_options SOURCES fuzz_options.cpp DEPENDS ruvo_content)
