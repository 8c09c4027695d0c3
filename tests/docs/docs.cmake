# The document tests (tests/docs/doc_tests.py): the listing excerpts shown in
# any .md file are what their programs print, docs/language.md names the
# grammar's options and plot requests, and the documents' relative links
# resolve; the checkers themselves are run on the faults planted in
# tests/docs/fixtures; the Python reader of the run document in
# docs/outputs.md runs on the bundled examples (json_reader_test.py).
if(NOT TARGET quor)
  return()
endif()
set(zav_doc_tests ${CMAKE_CURRENT_LIST_DIR}/doc_tests.py)
add_test(NAME QuorDocs.listings COMMAND ${Python3_EXECUTABLE} ${zav_doc_tests} listings $<TARGET_FILE:quor> ${PROJECT_SOURCE_DIR})
add_test(NAME QuorDocs.options COMMAND ${Python3_EXECUTABLE} ${zav_doc_tests} options ${PROJECT_SOURCE_DIR})
add_test(NAME QuorDocs.links COMMAND ${Python3_EXECUTABLE} ${zav_doc_tests} links ${PROJECT_SOURCE_DIR})
add_test(NAME QuorDocs.checkers COMMAND ${Python3_EXECUTABLE} ${zav_doc_tests} selftest $<TARGET_FILE:quor> ${PROJECT_SOURCE_DIR})
add_test(NAME QuorDocs.json_reader COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/json_reader_test.py $<TARGET_FILE:quor> ${PROJECT_SOURCE_DIR})
set_tests_properties(QuorDocs.listings QuorDocs.options QuorDocs.links QuorDocs.checkers QuorDocs.json_reader
                     PROPERTIES LABELS docs TIMEOUT 600)
