# zelkor_add_fuzz(<name> SOURCES <files...> LIBS <targets...> INPUTS <folders...>)
# A libFuzzer target <name> in fuzzing builds (clang, -DZELKOR_FUZZ=ON), and in
# every build the test <name>_replay, which runs the same code once on every
# file of the INPUTS folders (the seed corpus and the inputs that once found
# a fault), without libFuzzer.
function(zelkor_add_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INPUTS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/testsupport/FuzzReplay.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  set_target_properties(${name}_replay PROPERTIES ZELKOR_TEST ON)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_INPUTS})
  if(ZELKOR_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES ZELKOR_TEST ON)
  endif()
endfunction()
