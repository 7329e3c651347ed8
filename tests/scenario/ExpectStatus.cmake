# Runs one scenario and checks its exit status and that it explained itself.
execute_process(COMMAND ${PROGRAM} --scenario ${SCENARIO}
  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT status EQUAL ${STATUS})
  message(FATAL_ERROR "expected status ${STATUS}, got ${status}\n${err}")
endif()
if(NOT err MATCHES "scenario .*: step [0-9]+")
  message(FATAL_ERROR "no error naming the step:\n${err}")
endif()
