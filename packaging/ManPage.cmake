# Turns one scdoc source into a manual page.
#   cmake -DSCDOC=<scdoc> -DINPUT=<page>.scd -DOUTPUT=<page> -P ManPage.cmake
execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "scdoc failed on ${INPUT}")
endif()
