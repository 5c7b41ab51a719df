# gzip -9n of one file, as Debian ships manual pages and changelogs; -n keeps
# the name and time out, so the same input gives the same bytes.
#   cmake -DINPUT=<file> -DOUTPUT=<file>.gz -P Compress.cmake
execute_process(COMMAND gzip -9nc INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}")
endif()
