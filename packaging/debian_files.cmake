# Run by CPack on the staged tree before the Debian package is made of it: Debian wants the
# licence as its copyright file, a changelog, the manual page compressed and the binary stripped.
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/kx590")
set(man "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/man/man1")
file(RENAME "${doc}/LICENSE" "${doc}/copyright")
file(COPY_FILE "${CPACK_KX590_CHANGELOG}" "${doc}/changelog")
# Stripped as Debian strips: the compiler's notes go too.
if(CPACK_KX590_STRIP)
  execute_process(COMMAND "${CPACK_KX590_STRIP}" --remove-section=.comment --remove-section=.note
                          "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/kx590" RESULT_VARIABLE failed)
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
