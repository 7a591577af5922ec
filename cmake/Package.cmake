# The Debian package that `cpack -G DEB` makes from the install rules: /usr/bin and
# /usr/share/man/man1, its run-time dependencies found by dpkg-shlibdeps (libpng for tulma-png and
# tulma-decode, libsndfile for tulma-decode, the C and C++ run-time libraries for all four).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tulma)
set(CPACK_PACKAGE_VENDOR "TULMA developers")
set(CPACK_PACKAGE_CONTACT "TULMA developers <tulma@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "demodulator for recordings of APT weather-satellite pictures")
# Debian wants the lines of the long description short; CPack indents them and marks the
# empty line between the paragraphs.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "tulma turns a recording of an APT (Automatic Picture Transmission)\n"
  "weather-satellite signal, held in a .VOC, mono 8-bit .WAV or headerless .BIN\n"
  "file, into a raw greyscale image of one byte per pixel, straightening the\n"
  "lines with a coarse and a fine timing factor.\n"
  "\n"
  "tulma-synth makes APT test recordings whose true pictures are known;\n"
  "tulma-png turns the raw output of tulma into a straight greyscale PNG and\n"
  "suggests the timing factors that give straight lines; tulma-decode turns\n"
  "recordings of any format and rate, one or a whole archive in parallel,\n"
  "into straight pictures through tulma's own engine in one command.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tulma-decode and tulma-png load libnetcdf only when they draw a map, and PROJ and libgeotiff
# only when they make one, so no link names them for dpkg-shlibdeps: the package names them,
# and recommends the coastlines the map reads.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libnetcdf19, libproj25, libgeotiff5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gmt-gshhg-low")

# `cmake --build build --target package_source` packs the tree as git holds it, without build
# folders.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/" "\\\\.img$")

include(CPack)

# A package of sanitized programs adds nothing to what the normal build's package shows.
if(TULMA_BUILD_TESTS AND NOT TULMA_SANITIZED)
  add_test(NAME DebPackage.InstallsAndRemovesCleanly
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_deb_package.sh ${CMAKE_CPACK_COMMAND}
                   ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION})
  set_tests_properties(DebPackage.InstallsAndRemovesCleanly PROPERTIES
                       TIMEOUT 300 SKIP_RETURN_CODE 77 RESOURCE_LOCK tulma_install_scripts)
  tulma_test_kind(packaging DebPackage.InstallsAndRemovesCleanly)
endif()
