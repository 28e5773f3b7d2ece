# The release: what `cmake --install` puts under the prefix besides the program (installed by
# host/), and the Debian package built from the same tree with CPack. The tests, benchmarks and
# tools install nothing.
include(GNUInstallDirs)

# Installed directories are 0755 whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# packaging/changelog, one entry per version, newest first, is the package's changelog; its
# newest entry must be this version's, and gives the manual page its date, the package its
# maintainer and, where neither SOURCE_DATE_EPOCH nor git says otherwise, its files' time.
set(KX590_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KX590_CHANGELOG})
file(READ ${KX590_CHANGELOG} changelog)
if(NOT changelog MATCHES "^kx590 \\(([^)]+)\\) ")
  message(FATAL_ERROR "${KX590_CHANGELOG}: the first line is not an entry's heading: kx590 (VERSION) ...")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${KX590_CHANGELOG}: the newest entry is for ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} at the top")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT changelog MATCHES "\n -- ([^\n]*[^ \n])  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+][0-9][0-9][0-9][0-9])")
  message(FATAL_ERROR "${KX590_CHANGELOG}: the newest entry has no trailer line: \" -- NAME <MAIL>  DATE\" (date -R)")
endif()
set(changelog_maintainer "${CMAKE_MATCH_1}")
set(day ${CMAKE_MATCH_2})
set(month_name ${CMAKE_MATCH_3})
set(year ${CMAKE_MATCH_4})
math(EXPR seconds "${CMAKE_MATCH_5} * 3600 + ${CMAKE_MATCH_6} * 60 + ${CMAKE_MATCH_7}")
set(zone ${CMAKE_MATCH_8})
list(FIND months "${month_name}" month)
if(month LESS 0)
  message(FATAL_ERROR "${KX590_CHANGELOG}: no month called ${month_name}")
endif()
math(EXPR month "${month} + 1")
# The entry's time in seconds since 1970: days from the civil date (the year taken from March
# on, so that the leap day comes last), the time of day, less the zone's offset.
string(SUBSTRING "${zone}" 0 1 zone_sign)
string(SUBSTRING "${zone}" 1 2 zone_hours)
string(SUBSTRING "${zone}" 3 2 zone_minutes)
math(EXPR seconds "${seconds} - (${zone_sign}1) * (${zone_hours} * 60 + ${zone_minutes}) * 60")
if(month GREATER 2)
  set(y ${year})
  math(EXPR m "${month} - 3")
else()
  math(EXPR y "${year} - 1")
  math(EXPR m "${month} + 9")
endif()
math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${day} - 1 - 719468")
math(EXPR KX590_RELEASE_EPOCH "${days} * 86400 + ${seconds}")
string(LENGTH "${day}" length)
if(length EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(KX590_RELEASE_DATE ${year}-${month}-${day})

configure_file(${PROJECT_SOURCE_DIR}/docs/kx590.1.in ${PROJECT_BINARY_DIR}/kx590.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kx590.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, so that its links work where it is installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/pictures/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/pictures
        FILES_MATCHING PATTERN "*.png")

set(KX590_MAINTAINER "${changelog_maintainer}" CACHE STRING "Maintainer of the Debian package")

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
# compressed; the install folders the package rules follow.
set(CPACK_KX590_CHANGELOG ${KX590_CHANGELOG})
set(CPACK_KX590_STRIP "${CMAKE_STRIP}")
set(CPACK_KX590_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KX590_RELEASE_EPOCH ${KX590_RELEASE_EPOCH})
set(CPACK_KX590_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_KX590_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_KX590_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
include(CPack)
