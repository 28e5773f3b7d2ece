# Fails the build when the executable FILE names libasound among the libraries it needs.
execute_process(COMMAND ${READELF} -d ${FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the dynamic section of ${FILE}")
endif()
if(dynamic MATCHES "NEEDED[^\n]*libasound")
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE} links libasound; ALSA is loaded at run time by host/alsa_library")
endif()
