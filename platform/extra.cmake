# Embeds data files of platform/catalogs into the host at build time, so that
# quor and the tests need no path to find them.

# zav_embed(SYMBOL SOURCE COMMENT FILES...): SOURCE (in generated/) holds the
# bytes of FILES as the array platform::SYMBOL (core/embed_catalogs.cmake).
macro(zav_embed symbol source comment)
  set(zav_embed_output ${PROJECT_BINARY_DIR}/generated/${source})
  string(REPLACE ";" "|" zav_embed_list "${ARGN}")
  add_custom_command(
    OUTPUT ${zav_embed_output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${zav_embed_output} -DFILES=${zav_embed_list} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
    DEPENDS ${ARGN} ${CMAKE_CURRENT_SOURCE_DIR}/core/embed_catalogs.cmake
    COMMENT "${comment}"
    VERBATIM)
  list(APPEND ZAV_EXTRA_SOURCES_platform ${zav_embed_output})
endmacro()

# Every message catalogue, catalogs/*.tsv.
file(GLOB zav_catalog_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/*.tsv)
zav_embed(embedded_catalogs platform_catalogs.cpp "Embedding the host's message catalogues" ${zav_catalog_files})
# The host's table templates: the listing formats and shown columns of each.
zav_embed(embedded_table_templates platform_table_templates.cpp "Embedding the host's table templates"
          ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/table_templates.txt)
