# Read by cpack before it builds a package. A Debian package made without dpkg-shlibdeps has no
# Depends at all, and without file cpack cannot tell the binaries: refuse rather than make one.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DOOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(DOOR_FILE file)
  if(NOT DOOR_DPKG_SHLIBDEPS OR NOT DOOR_FILE)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (package dpkg-dev) and file: "
                        "sudo apt-get install dpkg-dev file (tools/package-check installs them itself)")
  endif()
endif()
