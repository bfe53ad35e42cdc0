# `--cli` alone names the empty command: the unknown-command line, exit code 1.
execute_process(COMMAND ${APP} --cli RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "exit code ${code}, expected 1")
endif()
if(NOT err STREQUAL "error: unknown command \n")
  message(FATAL_ERROR "stderr was [${err}]")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "stdout was [${out}]")
endif()

# Without --cli the window opens; with no display at all the program says so and exits 1.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${APP}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "without arguments: exit code ${code}, expected 1")
endif()
if(NOT err STREQUAL "the launcher's window could not open: cannot open display: \n" OR NOT out STREQUAL "")
  message(FATAL_ERROR "without arguments: stdout [${out}], stderr [${err}]")
endif()
