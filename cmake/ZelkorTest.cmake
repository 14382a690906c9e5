# zelkor_add_test(<name> SOURCES <files...> LIBS <targets...> [RUN_UNDER <command...>])
# One GoogleTest executable and one CTest test of the same name that runs all
# its cases in one process, as GoogleTest does; a component's tests are
# picked by the prefix of the name, one case with the program's own
# --gtest_filter. A process per case cost, under the sanitizers, three times
# the processor time of the cases themselves (a Qt application started again
# for each). RUN_UNDER puts a command in front of the program (e.g.
# dbus-run-session --, for a session bus of the program's own).
function(zelkor_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;RUN_UNDER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zelkortestsupport GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES ZELKOR_TEST ON)
  # Too small to gain from the precompiled headers; loading them would cost more.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  add_test(NAME ${name} COMMAND ${ARG_RUN_UNDER} $<TARGET_FILE:${name}>)
  zelkor_gtest_environment(${name})
endfunction()

# zelkor_gtest_environment(<test> [<variable>=<value>...]): the environment
# of a CTest test that runs a GoogleTest program: windows off screen, and a
# report of the cases run in test-results/<test>.xml, which scripts/test.sh
# counts.
function(zelkor_gtest_environment test)
  set(environment QT_QPA_PLATFORM=offscreen GTEST_OUTPUT=xml:${PROJECT_BINARY_DIR}/test-results/${test}.xml ${ARGN})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# zelkor_unoptimized_test_code(): every target that links GoogleTest (the test
# programs, their fixtures and test support) compiles without optimisation.
# Optimising the code that GoogleTest's assertions expand to was half the
# time of building a test, and the code under test keeps its optimisation.
# Runs once, after every folder and the precompiled headers' libraries are
# added (those of the test kinds must be built the same way).
function(zelkor_unoptimized_test_code)
  zelkor_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    zelkor_usage_closure(${target} closure)
    if(GTest::gtest IN_LIST closure)
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endforeach()
endfunction()
