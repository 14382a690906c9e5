# zelkor_add_test(<name> SOURCES <files...> LIBS <targets...> [RUN_UNDER <command...>])
# One GoogleTest executable; its tests are listed by CTest when it runs them,
# each named <name>.<Suite>.<Test> so a component's tests can be picked by prefix.
# RUN_UNDER puts a command in front of the program, for its listing and
# for each test (e.g. dbus-run-session --, for a session bus of each test's own).
function(zelkor_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;RUN_UNDER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zelkortestsupport GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES ZELKOR_TEST ON)
  # Too small to gain from the precompiled headers; loading them would cost more.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(ARG_RUN_UNDER)
    # GoogleTest's discovery runs the program through this property.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUN_UNDER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
