# zelkor_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its tests are listed by CTest when it runs them,
# each named <name>.<Suite>.<Test> so a component's tests can be picked by prefix.
function(zelkor_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zelkortestsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
