# Build helpers shared by the module, the stand-in host and the tests.

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})  # Find modules of our own (FindCairo)
include(${CMAKE_CURRENT_LIST_DIR}/require.cmake)
zav_require(Threads libc6-dev)
zav_require(BLAS libblas-dev)
zav_require(Python3 python3 COMPONENTS Interpreter)  # the grammar generator

set(ZAV_MODULE_LIBS "")

# The module's message identifiers, generated from the catalogue files into
# generated/module_messages.h by tools/message_ids_gen.py; every module
# library and test program waits for it.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB zav_message_catalogs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/catalogs/*.tsv)
set(zav_messages_h ${PROJECT_BINARY_DIR}/generated/module_messages.h)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${zav_messages_h}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/message_ids_gen.py ${zav_messages_h}
          ${zav_message_catalogs}
  DEPENDS ${zav_message_catalogs} ${PROJECT_SOURCE_DIR}/tools/message_ids_gen.py
          ${PROJECT_SOURCE_DIR}/tools/write_if_changed.py
  COMMENT "Deriving the module's message identifiers"
  VERBATIM)
add_custom_target(zav_messages_generated DEPENDS ${zav_messages_h})

# The module's subsystem libraries and the host's library are compiled a
# few files at a time (unity builds, as the test programs are below): each
# file alone parses the standard library and the module's headers again,
# and in the sanitizer trees that was most of its compile time. The files
# of a batch share one translation unit, so a name one of them defines at
# file scope (a static function, a name in an anonymous namespace, a
# macro, a file-scope using-directive) must not meet a clashing one in a
# file after it. A redefinition or ambiguity error in a library's
# Unity/unity_N_cxx.cxx names the files; name such a file in
# ZAV_MODULE_OWN_UNIT below (or ZAV_PLATFORM_OWN_UNIT in
# platform/CMakeLists.txt), which compiles it on its own. Names with
# external linkage are untouched, so libzavborva.so exports the same
# symbol (mcn_main) either way.
set(ZAV_UNITY_BATCH 8 CACHE STRING "Module and host files compiled together in one translation unit (0: all of a library, 1: each alone)")
function(zav_unity_build target batch)
  if(batch EQUAL 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# Module files compiled on their own rather than in a unity batch, by path
# below src/: the design table files, whose tables and columns share their
# names (kStatistics, kTables, ...) with the other designs' files.
set(ZAV_MODULE_OWN_UNIT
    tables/onesample_paired_spec.cpp
    tables/twosample_spec.cpp
)

# A module subsystem is every .cpp below src/<sub>/, built as the static
# library zav_<sub> with hidden visibility. A subsystem may add generated
# sources or custom steps in src/<sub>/extra.cmake.
function(zav_add_subsystem sub)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${sub}/*.cpp)
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/${sub}/extra.cmake)
    include(${PROJECT_SOURCE_DIR}/src/${sub}/extra.cmake)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_library(zav_${sub} STATIC ${srcs} ${ZAV_EXTRA_SOURCES_${sub}})
  target_include_directories(zav_${sub} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src
                                               ${PROJECT_BINARY_DIR}/generated)
  set_target_properties(zav_${sub} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Module code reports broken ZAV_ALWAYS and ZAV_NEVER checks through the host's services.
  target_compile_definitions(zav_${sub} PRIVATE ZAV_MODULE_CODE)
  add_dependencies(zav_${sub} zav_messages_generated)
  zav_unity_build(zav_${sub} ${ZAV_UNITY_BATCH})
  # Generated sources (large tables) stay alone.
  set_source_files_properties(${ZAV_EXTRA_SOURCES_${sub}} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(file IN LISTS ZAV_MODULE_OWN_UNIT)
    if(file MATCHES "^${sub}/")
      set_source_files_properties(${PROJECT_SOURCE_DIR}/src/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  if(TARGET zav_${sub}_generated)
    add_dependencies(zav_${sub} zav_${sub}_generated)
  endif()
  set(ZAV_MODULE_LIBS ${ZAV_MODULE_LIBS} zav_${sub} PARENT_SCOPE)
endfunction()

# zav_module: every subsystem library as one link group (they call each
# other freely), for tests; libzavborva.so: the same, whole, exporting only
# mcn_main.
function(zav_add_module_library)
  add_library(zav_module INTERFACE)
  target_include_directories(zav_module INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src
                                                  ${PROJECT_BINARY_DIR}/generated)
  if(ZAV_MODULE_LIBS)
    list(JOIN ZAV_MODULE_LIBS "," joined)
    target_link_libraries(zav_module INTERFACE "$<LINK_GROUP:RESCAN,${joined}>" ${BLAS_LIBRARIES} m)
  endif()
  if(TARGET zav_host)
    add_library(zavborva SHARED ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(zavborva PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ZAV_MODULE_LIBS}>"
                                            ${BLAS_LIBRARIES} m)
    target_link_options(zavborva PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/zavborva.map -Wl,--no-undefined)
    set_target_properties(zavborva PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/zavborva.map)
  endif()
endfunction()

# Test code is compiled for a quick build rather than a quick run: most of a
# cold build's time went to the test sources, at the module's optimisation
# and debug levels, while the tests themselves run in seconds. Test code is
# not optimised (the module keeps its own levels: -O2 -g in the plain tree,
# -O1 in the sanitizer trees) and keeps line tables only. No header is
# precompiled: GCC's image of GoogleTest and the standard library is about
# 100 MB, which takes nearly as long to load as the headers take to parse,
# and making it took longer than it saved.
function(zav_test_code target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    zav_quick_start(${target})
  endif()
endfunction()

# In the address sanitizer's tree, the programs the tests start (the test
# programs, once for every test, quor and the fit harness, once for every
# run) are linked position-dependent: a position-independent one has half a
# million relocations of the sanitizers' metadata to apply at every start,
# 0.15 s of CPU of the 0.4 s an empty test takes. Elsewhere they stay
# position-independent (in the thread sanitizer's tree, as it maps them best).
function(zav_quick_start target)
  if(ZAV_SANITIZE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# A test program is compiled a few test files at a time (a unity build):
# a test file alone costs several CPU seconds before its first test (about
# 4 s under the sanitizers: GoogleTest, the standard library, the module and
# host headers, Boost, and the templates they instantiate), which a batch of
# ZAV_TEST_UNITY_BATCH files pays once. The files of a batch share one
# translation unit, so two of them must not define the same name in their
# anonymous namespaces: a redefinition error in a test program's
# Unity/unity_N_cxx.cxx names the two files; give the name in the new file
# a more particular name, or name the file in ZAV_TEST_OWN_UNIT
# (tests/CMakeLists.txt), which compiles it on its own.
set(ZAV_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one translation unit (0: all of a program, 1: each alone)")
function(zav_test_program target)
  zav_unity_build(${target} ${ZAV_TEST_UNITY_BATCH})
endfunction()

# One test program per folder below tests/: every .cpp in it, GoogleTest with
# the shared main of tests/common (which runs with floating-point traps on).
function(zav_add_test_folder dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  get_filename_component(name ${dir} NAME)
  add_executable(test_${name} ${srcs})
  zav_test_code(test_${name})
  zav_test_program(test_${name})
  target_link_libraries(test_${name} PRIVATE zav_test_main zav_module zav_platform GTest::gtest)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(test_${name} zav_messages_generated)
  # The label is the folder, which picks a program's tests (ctest -L threads).
  if(ZAV_TEST_SHARD EQUAL 0)
    # NO_PRETTY_VALUES: a case's name is its suite, test and parameter name,
    # never the bytes of its parameter, so names are the same in every build.
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT 300 LABELS ${name} ENVIRONMENT "ZAV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  else()
    # A folder whose every case is long (each runs quor many times) may set
    # ZAV_TEST_SHARD_<folder> to shard its cases more finely.
    set(per_shard ${ZAV_TEST_SHARD})
    if(DEFINED ZAV_TEST_SHARD_${name} AND ZAV_TEST_SHARD_${name} LESS per_shard)
      set(per_shard ${ZAV_TEST_SHARD_${name}})
    endif()
    zav_test_shards(test_${name} ${per_shard} ${name} "ZAV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# How a test program's cases become ctest entries. 0: one entry per case,
# named for it (ctest -R picks cases by name, and ctest keeps each case's
# cost). N: the program's cases in shards of about N cases, one process per
# shard. A process start is most of what a short case costs under the
# sanitizers (about 0.1 s of CPU for loading the program, its shadow memory
# and the leak check at exit, against milliseconds for most cases), so the
# sanitizer trees of ./test run shards; every case runs there all the same,
# and a failing shard's output names the case that failed.
set(ZAV_TEST_SHARD 0 CACHE STRING "Test cases a ctest entry runs in one process (0: one entry per case, by name)")

# zav_test_shards(TARGET PER_SHARD LABEL ENV): after TARGET is linked, its
# cases are listed and written as ctest entries of PER_SHARD cases or fewer
# each (cmake/test_shards.cmake), which ctest reads as gtest_discover_tests'
# files are read.
function(zav_test_shards target per_shard label env)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D NAME=${target} -D PER_SHARD=${per_shard}
            -D LABEL=${label} -D TIMEOUT=900 -D "ENVIRONMENT=${env}" -D OUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/test_shards.cmake
    BYPRODUCTS ${out}
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_shards_include.cmake)
  file(WRITE ${include}
       "if(EXISTS [==[${out}]==])\n  include([==[${out}]==])\nelse()\n"
       "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
