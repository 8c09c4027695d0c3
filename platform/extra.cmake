# Embeds every catalogue file platform/catalogs/*.tsv into the host at build
# time (generated/platform_catalogs.cpp), so that quor and the tests need no
# path to find them.
file(GLOB zav_catalog_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/*.tsv)
set(zav_catalog_source ${PROJECT_BINARY_DIR}/generated/platform_catalogs.cpp)
string(REPLACE ";" "|" zav_catalog_list "${zav_catalog_files}")
add_custom_command(
  OUTPUT ${zav_catalog_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${zav_catalog_source} -DFILES=${zav_catalog_list} -DSYMBOL=embedded_catalogs
          -P ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
  DEPENDS ${zav_catalog_files} ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
  COMMENT "Embedding the host's message catalogues"
  VERBATIM)
list(APPEND ZAV_EXTRA_SOURCES_platform ${zav_catalog_source})

# The display formats of the module's table columns (catalogs/column_formats.txt),
# embedded the same way as platform::embedded_column_formats.
set(zav_formats_file ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/column_formats.txt)
set(zav_formats_source ${PROJECT_BINARY_DIR}/generated/platform_column_formats.cpp)
add_custom_command(
  OUTPUT ${zav_formats_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${zav_formats_source} -DFILES=${zav_formats_file} -DSYMBOL=embedded_column_formats
          -P ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
  DEPENDS ${zav_formats_file} ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
  COMMENT "Embedding the display formats of the table columns"
  VERBATIM)
list(APPEND ZAV_EXTRA_SOURCES_platform ${zav_formats_source})
