# cmake -DGZIP=... -DIN=file -DOUT=file.gz -P gzip.cmake
# Compresses IN to OUT with gzip's best compression, leaving out the file's
# name and time so that the result depends on the text alone.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${GZIP} -9nc ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip failed on ${IN}: ${rc}")
endif()
