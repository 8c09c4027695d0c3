# The corpus of whole programs (tests/programs): every PROGRAM.qor there is
# run through quor --json and checked against PROGRAM.expected by
# quor_runner.py, one ctest entry per program, beside the quor tests (label
# app). In every tree: the sanitizer trees run the same programs.
if(NOT TARGET quor)
  return()
endif()
file(GLOB zav_corpus_programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.qor)
foreach(program IN LISTS zav_corpus_programs)
  get_filename_component(name ${program} NAME_WE)
  add_test(NAME QuorProgram.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/quor_runner.py check $<TARGET_FILE:quor> ${program})
  set_tests_properties(QuorProgram.${name} PROPERTIES LABELS app TIMEOUT 600)
endforeach()
