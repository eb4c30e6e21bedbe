# Compresses IN to OUT as Debian wants documentation compressed: gzip -9,
# without the name and time stamp, so the same input gives the same bytes.
#   cmake -DIN=file -DOUT=file.gz -P Gzip.cmake
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN} failed: ${status}")
endif()
