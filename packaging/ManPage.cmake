# Turns one scdoc source into a manual page dated DATE (the release's date,
# not the day of the build, so the same source gives the same page).
#   cmake -DSCDOC=<scdoc> -DINPUT=<page>.scd -DOUTPUT=<page> -DDATE=YYYY-MM-DD -P ManPage.cmake
execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_VARIABLE page RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${INPUT}")
endif()
string(REGEX REPLACE "(\n\\.TH \"[^\"]*\" \"[^\"]*\" )\"[^\"]*\"" "\\1\"${DATE}\"" page "${page}")
file(WRITE ${OUTPUT} "${page}")
