# zelkor_add_test(<name> SOURCES <files...> LIBS <targets...> [RUN_UNDER <command...>])
# One GoogleTest executable; its tests are listed by CTest when it runs them,
# each named <name>.<Suite>.<Test> so a component's tests can be picked by prefix.
# RUN_UNDER puts a command in front of the program, for its listing and
# for each test (e.g. dbus-run-session --, for a session bus of each test's own).
function(zelkor_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;RUN_UNDER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zelkortestsupport GTest::gtest GTest::gtest_main)
  if(ARG_RUN_UNDER)
    # GoogleTest's discovery runs the program through this property.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUN_UNDER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
