# FindCairo: the cairo 2D graphics library (Debian libcairo2-dev), with its
# SVG and PNG surfaces. Defines Cairo_FOUND and the imported target
# Cairo::Cairo.
find_path(Cairo_INCLUDE_DIR cairo.h PATH_SUFFIXES cairo)
find_library(Cairo_LIBRARY NAMES cairo)
if(Cairo_INCLUDE_DIR AND NOT EXISTS ${Cairo_INCLUDE_DIR}/cairo-svg.h)
  set(Cairo_INCLUDE_DIR Cairo_INCLUDE_DIR-NOTFOUND)  # built without the SVG surface
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Cairo REQUIRED_VARS Cairo_LIBRARY Cairo_INCLUDE_DIR)
if(Cairo_FOUND AND NOT TARGET Cairo::Cairo)
  add_library(Cairo::Cairo UNKNOWN IMPORTED)
  set_target_properties(Cairo::Cairo PROPERTIES IMPORTED_LOCATION ${Cairo_LIBRARY}
                                                INTERFACE_INCLUDE_DIRECTORIES ${Cairo_INCLUDE_DIR})
endif()
mark_as_advanced(Cairo_INCLUDE_DIR Cairo_LIBRARY)
