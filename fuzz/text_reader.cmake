ruvo_fuzz_target(fuzz_text_reader SOURCES fuzz_text_reader.cpp DEPENDS ruvo_cfg)
# The game's keyword list, which the look-up is held to, is internal to ruvo_cfg.
target_include_directories(fuzz_text_reader PRIVATE ${PROJECT_SOURCE_DIR}/ruvo-cfg/src)
