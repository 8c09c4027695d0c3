# zav_require(PACKAGE DEBIAN_PACKAGE [find_package arguments...]): finds
# PACKAGE, or stops configuring with a message naming the Debian package
# that provides it (tools/setup.sh installs them all).
macro(zav_require package debian)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    message(FATAL_ERROR "${package} was not found: install the Debian package ${debian} "
                        "(tools/setup.sh installs what the build needs).")
  endif()
endmacro()
