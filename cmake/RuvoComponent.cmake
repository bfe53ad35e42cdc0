# ruvo_component(NAME SOURCES... DEPENDS libs...)
#   One static library per component folder: target ruvo_<name>, public headers in include/.
function(ruvo_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# ruvo_test(NAME SOURCES... DEPENDS libs...)
#   One GoogleTest program; every test case becomes a CTest test. Each test
#   process gets its own temporary HOME from the testing library's main.
function(ruvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ruvo_testing ruvo_testing_main ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "unit;${ARG_LABELS}" TIMEOUT 300)
endfunction()
