# How every target of the project is built. Compile time is what the test run
# spends most of, so targets compile in unity batches, test code (whose speed
# does not matter, only that of the code it drives) without optimisation, and
# with the heavy shared headers precompiled once per target.
option(KELVARA_UNITY "Compile each target's sources in batches (unity build)" ON)
set(KELVARA_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
option(KELVARA_PCH "Precompile the heavy shared headers once per target" ON)
set(RUVO_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/RuvoSuites.cmake)

# Headers nearly every translation unit includes.
set(RUVO_PCH_HEADERS
  <algorithm> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
  <vector> <fmt/format.h> <nlohmann/json.hpp> <tl/expected.hpp>)

# The precompiled headers are built once per kind of target (test code, component
# libraries with the fuzzers' instrumentation, other code), in a small holder
# library compiled with that kind's options, and reused by every target of the
# kind: one build of them costs about as much as a unity batch, and there are
# some forty targets.
function(ruvo_pch_holder kind out)
  set(holder kelvara_pch_${kind})
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// Holds the precompiled headers shared by the targets of one kind.\n")
    endif()
    add_library(${holder} STATIC ${source})
    # The code of the window's module is position independent, and a
    # precompiled header serves only code compiled the way it was.
    if(kind MATCHES "_pic$")
      set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_link_libraries(${holder} PRIVATE tl::expected nlohmann_json::nlohmann_json fmt::fmt)
    set(headers ${RUVO_PCH_HEADERS})
    if(kind MATCHES "^test")
      # The benchmarks build some test helpers without the tests, and so
      # without GoogleTest's package: its headers are then found where installed.
      if(TARGET GTest::gtest)
        target_link_libraries(${holder} PRIVATE GTest::gtest)
      endif()
      target_compile_options(${holder} PRIVATE -O0)
      list(APPEND headers <gtest/gtest.h>)
    elseif(kind MATCHES "^component")
      target_compile_options(${holder} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_precompile_headers(${holder} PRIVATE ${headers})
  endif()
  set(${out} ${holder} PARENT_SCOPE)
endfunction()

# ruvo_build_speed(TARGET [TEST] [SUPPORT] [COMPONENT] [PIC] [PCH headers...])
#   Unity batches and precompiled headers for one target; TEST also compiles it
#   without optimisation and with GoogleTest precompiled. SUPPORT (the tests'
#   fakes and servers) is compiled like TEST in a build of the tests, and
#   like other code in a build of the benchmarks, whose figures they serve. A
#   target with headers of its own precompiles them itself. PIC compiles it
#   position independent, for the window's module.
function(ruvo_build_speed target)
  cmake_parse_arguments(ARG "TEST;SUPPORT;COMPONENT;PIC" "" "PCH" ${ARGN})
  if(ARG_PIC)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  if(ARG_SUPPORT AND KELVARA_TESTS AND NOT KELVARA_BENCH)
    set(ARG_TEST TRUE)
  endif()
  if(KELVARA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KELVARA_UNITY_BATCH})
  endif()
  set(headers ${RUVO_PCH_HEADERS} ${ARG_PCH})
  if(ARG_TEST)
    list(APPEND headers <gtest/gtest.h>)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(NOT KELVARA_PCH)
    return()
  endif()
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  if(ARG_TEST)
    set(kind test)
  elseif(ARG_COMPONENT AND KELVARA_FUZZ)
    set(kind component)
  else()
    set(kind code)
  endif()
  if(ARG_PIC)
    set(kind ${kind}_pic)
  endif()
  ruvo_pch_holder(${kind} holder)
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

# ruvo_component(NAME [PIC] SOURCES... DEPENDS libs...)
#   One static library per component folder: target ruvo_<name>, public headers in include/.
#   With KELVARA_FUZZ the libraries carry the fuzzers' coverage instrumentation.
#   PIC: the library's code goes into the window's module too (position independent).
function(ruvo_component name)
  cmake_parse_arguments(ARG "PIC" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(KELVARA_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(ARG_PIC)
    ruvo_build_speed(${name} COMPONENT PIC)
  else()
    ruvo_build_speed(${name} COMPONENT)
  endif()
endfunction()

# ruvo_thread_tests(VAR): the ThreadSanitizer build (KELVARA_TSAN) runs only the
# concurrency tests, the suites scripts/test names there (Stress..., Mounts,
# ZipRead): of the test files in the list VAR it keeps those that hold them.
function(ruvo_thread_tests var)
  if(NOT KELVARA_TSAN)
    return()
  endif()
  set(kept)
  foreach(file ${${var}})
    file(STRINGS ${file} suites REGEX "^TEST(_F)?\\((Stress[A-Za-z]*|Mounts|ZipRead),")
    if(suites)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# ruvo_test(NAME SOURCES... DEPENDS libs...)
#   One GoogleTest program; every suite of it becomes a CTest test, listed when
#   CTest starts (RuvoSuites.cmake). Each test process gets its own temporary
#   HOME from the testing library's main.
function(ruvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ruvo_testing ruvo_testing_main ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  ruvo_build_speed(${name} TEST)
  set(lister ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${lister} CONTENT
"set(PROGRAM \"$<TARGET_FILE:${name}>\")
set(NAME \"${name}\")
set(LABELS \"unit;${ARG_LABELS}\")
set(TIMEOUT 600)
set(OUT \"${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake\")
include(\"${RUVO_SUITES_SCRIPT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lister})
endfunction()
