ruvo_fuzz_target(fuzz_numbers SOURCES fuzz_numbers.cpp DEPENDS ruvo_cfg)
# The general paths the fast ones are held to are internal to ruvo_cfg.
target_include_directories(fuzz_numbers PRIVATE ${PROJECT_SOURCE_DIR}/ruvo-cfg/src)
