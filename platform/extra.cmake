# Embeds every catalogue file platform/catalogs/*.tsv into the host at build
# time (generated/platform_catalogs.cpp), so that quor and the tests need no
# path to find them.
file(GLOB zav_catalog_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/*.tsv)
set(zav_catalog_source ${PROJECT_BINARY_DIR}/generated/platform_catalogs.cpp)
string(REPLACE ";" "|" zav_catalog_list "${zav_catalog_files}")
add_custom_command(
  OUTPUT ${zav_catalog_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${zav_catalog_source} -DFILES=${zav_catalog_list}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
  DEPENDS ${zav_catalog_files} ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
  COMMENT "Embedding the host's message catalogues"
  VERBATIM)
list(APPEND ZAV_EXTRA_SOURCES_platform ${zav_catalog_source})
