# The release zip of the Windows build, the same bytes from every build of one commit:
#     cmake -DEXE=... -DSTRIP=... -DFILES="README.txt|LICENSE.txt" -DOUT=release -DNAME=kx590-V-windows-x86_64
#           -DSOURCE=<repository> -P windows/release_zip.cmake
# kx590.exe stripped, then the text files in the order given (CR LF line ends), every member with the time
# SOURCE_DATE_EPOCH names (else the last commit's, else 2000-01-01), mode 0644 or 0755, and no
# extra fields (zip -X: no owner, no Unix times). SHA256SUMS beside it.
foreach(v EXE STRIP FILES OUT NAME SOURCE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "release_zip.cmake: ${v} is not set")
  endif()
endforeach()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${SOURCE}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch 946684800)
  endif()
endif()

string(REPLACE "|" ";" FILES "${FILES}")
set(stage "${OUT}/${NAME}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
# --preserve-dates keeps the header's time stamp as linked (none); strip would write the clock's.
execute_process(COMMAND "${STRIP}" --strip-all --preserve-dates -o "${stage}/kx590.exe" "${EXE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "release_zip.cmake: could not strip ${EXE}")
endif()
file(CHMOD "${stage}/kx590.exe" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                              WORLD_READ WORLD_EXECUTE)
set(members kx590.exe)
foreach(file ${FILES})
  get_filename_component(name "${file}" NAME)
  # Text with CR LF line ends, as every Windows editor shows it.
  file(READ "${file}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${stage}/${name}" "${text}")
  file(CHMOD "${stage}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND members "${name}")
endforeach()
# A zip's times are the local time of day: made in UTC, they read as the epoch's.
foreach(name ${members})
  execute_process(COMMAND touch -d "@${epoch}" "${stage}/${name}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "release_zip.cmake: could not set the time of ${name}")
  endif()
endforeach()
set(zip "${OUT}/${NAME}.zip")
file(REMOVE "${zip}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -9 -q "../${NAME}.zip" ${members}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "release_zip.cmake: zip failed (is zip installed?)")
endif()
file(SHA256 "${zip}" sum)
file(WRITE "${OUT}/SHA256SUMS" "${sum}  ${NAME}.zip\n")
