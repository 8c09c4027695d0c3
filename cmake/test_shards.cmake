# Writes the ctest entries of a GoogleTest program run in shards: the
# program's cases, as --gtest_list_tests gives them, split into
# ceil(cases / PER_SHARD) shards, each a ctest entry that runs the program
# once with GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX set. GoogleTest deals the
# cases out to the shards in turn, so the long cases of one test (the parts of
# a case table, say) fall to different shards. Run as a script after the
# program is linked:
#
#   cmake -D PROGRAM=... -D NAME=... -D PER_SHARD=N -D LABEL=... -D TIMEOUT=s
#         -D ENVIRONMENT=... -D OUT=... -P test_shards.cmake
#
# ENVIRONMENT holds the variables every shard sets besides its shard's, as
# NAME=VALUE items separated by "|".
cmake_minimum_required(VERSION 3.25)
foreach(var PROGRAM NAME PER_SHARD LABEL TIMEOUT OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "test_shards.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}")
endif()
# A case is a line of the listing that starts with two blanks; the lines
# without them name the suites. A parameter's text after a case may hold a
# ";", which would split the list.
string(REPLACE ";" "," listing "${listing}")
string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listing}")
list(LENGTH cases count)
if(count EQUAL 0)
  set(shards 1)
else()
  math(EXPR shards "(${count} + ${PER_SHARD} - 1) / ${PER_SHARD}")
endif()

string(REPLACE "|" ";" environment "${ENVIRONMENT}")
set(text "# ${NAME}: ${count} cases in ${shards} shards (written by test_shards.cmake)\n")
math(EXPR last "${shards} - 1")
foreach(index RANGE ${last})
  math(EXPR number "${index} + 1")
  set(test "${NAME}/${number}_of_${shards}")
  string(APPEND text "add_test([==[${test}]==] [==[${PROGRAM}]==])\n"
                     "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT ${TIMEOUT} LABELS [==[${LABEL}]==]\n"
                     "  ENVIRONMENT [==[GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};${environment}]==])\n")
endforeach()
file(WRITE "${OUT}" "${text}")
