# SPDX-License-Identifier: MIT
# The Debian package of a cross build: for the target's architecture, which
# the toolchain file names (VOSK_DEB_ARCH), and depending on the packages
# that give the board the shared libraries the program needs. dpkg-shlibdeps
# cannot work those out here, as it finds Debian's cross libraries
# (libc6-arm64-cross and the like) instead: cross_depends.cmake reads the
# program's needs as cpack starts. Included after CPACK_PROJECT_CONFIG_FILE
# is set.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VOSK_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_VOSK_PROGRAM ${CMAKE_BINARY_DIR}/vosk11d)
set(CPACK_VOSK_READELF ${CMAKE_READELF})
# cpack reads the project's config file as it starts: that runs this too.
file(APPEND ${CPACK_PROJECT_CONFIG_FILE}
  "include(${CMAKE_CURRENT_LIST_DIR}/cross_depends.cmake)\n")
