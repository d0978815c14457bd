# `cpack` in the build folder: a Debian package of the native installation
# (install_rules.cmake), and, when the Windows programs are built, a zip of
# fdrecover.exe, fdtool.exe and README.txt for a Windows user.
set(FDRECOVER_MAINTAINER "fdrecover maintainers <fdrecover@invalid>"
  CACHE STRING "The Debian package's maintainer, as \"name <address>\"")

set(CPACK_PACKAGE_NAME fdrecover)
set(CPACK_PACKAGE_VENDOR "fdrecover")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover a file from a fault-tolerant recording on a 1.44 MB diskette")
set(CPACK_PACKAGE_CONTACT "${FDRECOVER_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# the Debian package's Depends line comes from dpkg-shlibdeps, which CPack
# runs on the programs it finds with `file`: without them, no package
find_program(FDRECOVER_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FDRECOVER_FILE_COMMAND file)
set(CPACK_GENERATOR "")
if(FDRECOVER_DPKG_SHLIBDEPS AND FDRECOVER_FILE_COMMAND)
  list(APPEND CPACK_GENERATOR DEB)
else()
  message(STATUS "Debian package: not made by cpack, it needs dpkg-shlibdeps and file (packages dpkg-dev, file)")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FDRECOVER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# the Depends line from the libraries the programs link (dpkg-shlibdeps)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# the first line of Description is the summary above
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "fdrecover reads a 1.44 MB diskette (or an image of it) that holds a
fault-tolerant recording: the file cut into 232-byte payloads, each guarded
by 23 Reed-Solomon check bytes and byte-interleaved over the whole diskette.
It corrects every block, using the sectors that could not be read as
erasures, and writes the file bit for bit under its stored name, or says
that it cannot be had.
.
fdtool records a file into such a recording (an image or a diskette),
inspects a recording's health and damages an image on purpose.")

if(FDRECOVER_WIN32_DIR)
  list(APPEND CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_WINDOWS_FILE_NAME "fdrecover-${PROJECT_VERSION}-win32")
endif()
# the zip holds the Windows component alone, the Debian package the rest
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_per_generator.cmake)

include(CPack)
