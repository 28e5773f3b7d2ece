# Run by CPack on the staged tree before the Debian package is made of it: Debian wants the
# licence as its copyright file, a changelog, the manual page compressed and the binary stripped.
# The folders are the install rules' own (GNUInstallDirs), under the package's prefix.
function(staged out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
staged(bin "${CPACK_KX590_BINDIR}")
staged(doc "${CPACK_KX590_DOCDIR}")
staged(man "${CPACK_KX590_MANDIR}/man1")

file(RENAME "${doc}/LICENSE" "${doc}/copyright")
file(COPY_FILE "${CPACK_KX590_CHANGELOG}" "${doc}/changelog")
# Stripped as Debian strips: the compiler's notes go too.
if(CPACK_KX590_STRIP)
  execute_process(COMMAND "${CPACK_KX590_STRIP}" --remove-section=.comment --remove-section=.note
                          "${bin}/kx590" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip failed")
  endif()
endif()
# -n: no name or time stamp in the header, so the package is the same on every build.
foreach(file "${doc}/changelog" "${man}/kx590.1")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()

# The same bytes from every build of one commit: CPack gives every member of the package the
# time SOURCE_DATE_EPOCH names. A packager's build sets it; otherwise it is the last commit's
# time, and outside a git checkout the time of the changelog's newest entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_KX590_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch "${CPACK_KX590_RELEASE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
