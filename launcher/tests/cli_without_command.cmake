# `--cli` alone names no command: the error and the usage on stderr, exit code 2;
# `--cli help` prints the usage on stdout, exit code 0.
execute_process(COMMAND ${APP} --cli RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 2)
  message(FATAL_ERROR "exit code ${code}, expected 2")
endif()
string(FIND "${err}" "error: no command given\n\nusage: kelvara_launcher_app --cli COMMAND [JSON]\n" at)
if(NOT at EQUAL 0 OR NOT err MATCHES "\n  stop +stops a running game\n")
  message(FATAL_ERROR "stderr was [${err}]")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "stdout was [${out}]")
endif()
execute_process(COMMAND ${APP} --cli help RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "usage: kelvara_launcher_app --cli COMMAND [JSON]\n" at)
if(NOT code EQUAL 0 OR NOT at EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "help: exit code ${code}, stdout [${out}], stderr [${err}]")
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
