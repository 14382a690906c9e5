# zelkor_targets_under(<dir> <out>): every target defined in <dir> and the
# folders below it.
function(zelkor_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zelkor_targets_under(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# zelkor_usage_closure(<target> <out>): the libraries whose usage requirements
# (macros, include folders, options) a target's units see: what it links,
# then the public side of each of those, without link-only entries.
function(zelkor_usage_closure target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<" OR item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    list(APPEND seen ${item})
    get_target_property(public ${item} INTERFACE_LINK_LIBRARIES)
    if(public)
      list(APPEND queue ${public})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# zelkor_add_programs_target(): the target `programs`, every program and every
# library loaded at run time, without the tests, the fuzz targets, the
# benchmarks and what only they use: what scripts/run.sh needs, in a fraction
# of the time of the whole tree. zelkor_add_test and zelkor_add_fuzz mark
# their programs with ZELKOR_TEST; other test helpers live in tests/, fuzz/,
# bench/ or testsupport/ folders.
function(zelkor_add_programs_target)
  zelkor_targets_under(${PROJECT_SOURCE_DIR} targets)
  add_custom_target(programs)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(test ${target} ZELKOR_TEST)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT test
        AND NOT "/${dir}/" MATCHES "/(tests|fuzz|bench|testsupport)/")
      add_dependencies(programs ${target})
    endif()
  endforeach()
endfunction()

# zelkor_export_only(<target> <map>): a shared library that others bind by
# name shows them the names its version script <map> lists and nothing else,
# in every build type: not its own other symbols, not those of the static
# libraries linked into it, not the standard library's inline code.
function(zelkor_export_only target map)
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/${map})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
