# Generated sources of the procedure subsystem: the packed grammar tables,
# derived at build time from the readable grammar by tools/grammar_gen.py.
# Included by zav_add_subsystem(procedure).
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(zav_grammar_source ${PROJECT_SOURCE_DIR}/src/procedure/grammar/borva.grammar)
set(zav_grammar_actions ${PROJECT_SOURCE_DIR}/include/zav/grammar_actions.def)
set(zav_grammar_generator ${PROJECT_SOURCE_DIR}/tools/grammar_gen.py)
set(zav_grammar_cpp ${PROJECT_BINARY_DIR}/generated/grammar_tables.cpp)
set(zav_grammar_h ${PROJECT_BINARY_DIR}/generated/grammar_tables.h)

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${zav_grammar_cpp} ${zav_grammar_h}
  COMMAND ${Python3_EXECUTABLE} ${zav_grammar_generator} ${zav_grammar_source} ${zav_grammar_actions} ${zav_grammar_cpp} ${zav_grammar_h}
  DEPENDS ${zav_grammar_source} ${zav_grammar_actions} ${zav_grammar_generator} ${PROJECT_SOURCE_DIR}/tools/write_if_changed.py
  COMMENT "Deriving the statement grammar tables"
  VERBATIM)
add_custom_target(zav_procedure_generated DEPENDS ${zav_grammar_cpp} ${zav_grammar_h})

list(APPEND ZAV_EXTRA_SOURCES_procedure ${zav_grammar_cpp})
