# The layers of src/: each folder includes only the folders its README.md
# allows (tools/check_layers.py), and the checker finds the faults planted in
# tests/layers/fixtures (an include back up, a README without a rule) and
# nothing else there.
set(zav_layer_check ${PROJECT_SOURCE_DIR}/tools/check_layers.py)
add_test(NAME Layers.includes COMMAND ${Python3_EXECUTABLE} ${zav_layer_check} ${PROJECT_SOURCE_DIR}/src)
add_test(NAME Layers.checker COMMAND ${Python3_EXECUTABLE} ${zav_layer_check} ${CMAKE_CURRENT_LIST_DIR}/fixtures/src)
set_tests_properties(Layers.checker PROPERTIES PASS_REGULAR_EXPRESSION
  "^lower/lower.h:4: includes upper/, which lower/README.md does not allow\nsilent/: its README.md says nothing of what it may include\n$")
set_tests_properties(Layers.includes Layers.checker PROPERTIES LABELS layers)
