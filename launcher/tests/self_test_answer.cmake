# `--self-test` without a display and with an empty HOME: "self-test ok" on
# standard output, exit code 0, HOME still empty; with a path, the same line there.
file(REMOVE_RECURSE ${HOME_DIR})
file(MAKE_DIRECTORY ${HOME_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY HOME=${HOME_DIR}
                        ${APP} --self-test
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out STREQUAL "self-test ok\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "--self-test: exit code ${code}, stdout [${out}], stderr [${err}]")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true ${HOME_DIR}/*)
file(GLOB hidden LIST_DIRECTORIES true ${HOME_DIR}/.*)
if(left OR hidden)
  message(FATAL_ERROR "--self-test wrote into HOME: ${left} ${hidden}")
endif()

set(answer ${HOME_DIR}-answer.txt)
file(REMOVE ${answer})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY HOME=${HOME_DIR}
                        ${APP} --self-test ${answer}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS ${answer})
  message(FATAL_ERROR "--self-test PATH: exit code ${code}, stdout [${out}], stderr [${err}]")
endif()
file(READ ${answer} written)
if(NOT written STREQUAL "self-test ok\n")
  message(FATAL_ERROR "--self-test PATH wrote [${written}]")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true ${HOME_DIR}/*)
file(GLOB hidden LIST_DIRECTORIES true ${HOME_DIR}/.*)
if(left OR hidden)
  message(FATAL_ERROR "--self-test PATH wrote into HOME: ${left} ${hidden}")
endif()
