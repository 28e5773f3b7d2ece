# The release: what `cmake --install` puts under the prefix besides the program (installed by
# host/), and the Debian package built from the same tree with CPack. The tests, benchmarks and
# tools install nothing.
include(GNUInstallDirs)

# Installed directories are 0755 whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page takes the version from project().
configure_file(${PROJECT_SOURCE_DIR}/docs/kx590.1.in ${PROJECT_BINARY_DIR}/kx590.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kx590.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, so that its links work where it is installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/pictures/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/pictures
        FILES_MATCHING PATTERN "*.png")

set(KX590_MAINTAINER "The KX590 authors <kx590@example.org>" CACHE STRING "Maintainer of the Debian package")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kx590)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KX590 authors")
set(CPACK_PACKAGE_CONTACT "${KX590_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive temperature converter for the text terminal")
# No semicolon in it: CMake would take it for a list separator.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A re-creation of a DOS-era temperature converter for a terminal of 80 x 24 or\n"
    "more: a menu of the twelve conversions between Celsius, Kelvin, Fahrenheit\n"
    "and Reaumur, moved with the arrow keys, a small line editor for the value, and\n"
    "a short start-up tune on the sound card (ALSA). The screens are in Russian, as\n"
    "they were. The manual page gives them in English.\n"
    "\n"
    "Standard input and output may be redirected, so that conversions can also\n"
    "be run from scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sound library is loaded at run time, so dpkg-shlibdeps cannot see it: the program plays
# silently without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's own files: the licence as the copyright file, the changelog and the manual page
# compressed.
set(CPACK_KX590_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(CPACK_KX590_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
include(CPack)
