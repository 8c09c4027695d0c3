# FindPango: the Pango text layout library over cairo (Debian
# libpango1.0-dev), found with pkg-config. Defines Pango_FOUND and the
# imported target Pango::Pango (pangocairo with pango, GLib and fontconfig).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(PANGOCAIRO QUIET IMPORTED_TARGET pangocairo pangoft2 fontconfig)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Pango REQUIRED_VARS PANGOCAIRO_FOUND)
if(Pango_FOUND AND NOT TARGET Pango::Pango)
  add_library(Pango::Pango INTERFACE IMPORTED)
  target_link_libraries(Pango::Pango INTERFACE PkgConfig::PANGOCAIRO)
endif()
