# The server's targets, declared so that the build can check its layers: each folder of quenlo/
# is one library, quenlo_<folder>, and every target names the libraries of ours it links apart
# from anything else it links. quenlo_check_layers() then fails the build when a file includes a
# folder its target does not link, or a target links a library none of its files include.

set(QUENLO_INCLUDE_ROOT ${CMAKE_SOURCE_DIR}/quenlo)

function(_quenlo_record name kind)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
  set(files "")
  foreach(source ${arg_SOURCES})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${source})
  endforeach()
  list(JOIN files "," files)
  list(JOIN arg_LINKS "," links)
  set_property(GLOBAL APPEND PROPERTY QUENLO_LAYER_ENTRIES
    "${name}|${kind}|${CMAKE_CURRENT_SOURCE_DIR}|${links}|${files}")
endfunction()

# quenlo_library(<folder> SOURCES <files> [LINKS <our libraries>] [EXTERNAL <other libraries>]):
# the library of the folder this is called from, named quenlo_<folder>.
function(quenlo_library)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS;EXTERNAL" ${ARGN})
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  set(name quenlo_${folder})
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${QUENLO_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${arg_LINKS} ${arg_EXTERNAL})
  _quenlo_record(${name} library SOURCES ${arg_SOURCES} LINKS ${arg_LINKS})
endfunction()

# quenlo_program(<name> SOURCES <files> [LINKS ...] [EXTERNAL ...]): an executable of ours (the
# server, a differential test's tool, a benchmark, a fuzz target).
function(quenlo_program name)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS;EXTERNAL" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${QUENLO_INCLUDE_ROOT})
  target_link_libraries(${name} PRIVATE ${arg_LINKS} ${arg_EXTERNAL})
  _quenlo_record(${name} program SOURCES ${arg_SOURCES} LINKS ${arg_LINKS})
endfunction()

# quenlo_tests(<name> SOURCES <files> [LINKS ...] [EXTERNAL ...] [LABELS ...] [SERIAL]): a
# GoogleTest executable whose tests CTest runs one by one.
function(quenlo_tests name)
  cmake_parse_arguments(arg "SERIAL" "" "SOURCES;LINKS;EXTERNAL;LABELS" ${ARGN})
  quenlo_program(${name} SOURCES ${arg_SOURCES} LINKS ${arg_LINKS}
    EXTERNAL ${arg_EXTERNAL} GTest::gtest_main)
  test_target_options(${name})
  set(properties "")
  if(arg_LABELS)
    list(APPEND properties LABELS ${arg_LABELS})
  endif()
  if(arg_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# quenlo_fuzz_target(<name> SOURCES ... LINKS ...): a libFuzzer target, built only with
# QUENLO_FUZZ, whose includes are checked in every build.
function(quenlo_fuzz_target name)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
  if(QUENLO_FUZZ)
    quenlo_program(${name} SOURCES ${arg_SOURCES} LINKS ${arg_LINKS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    _quenlo_record(${name} program SOURCES ${arg_SOURCES} LINKS ${arg_LINKS})
  endif()
endfunction()

# The check, as a step of every build that reruns when a source changes.
function(quenlo_check_layers)
  get_property(entries GLOBAL PROPERTY QUENLO_LAYER_ENTRIES)
  set(manifest ${CMAKE_BINARY_DIR}/layers/manifest.txt)
  list(JOIN entries "\n" text)
  file(WRITE ${manifest}.new "${text}\n")
  file(COPY_FILE ${manifest}.new ${manifest} ONLY_IF_DIFFERENT)
  file(GLOB_RECURSE watched CONFIGURE_DEPENDS ${QUENLO_INCLUDE_ROOT}/*.cpp
    ${QUENLO_INCLUDE_ROOT}/*.hpp ${CMAKE_SOURCE_DIR}/fuzz/*.cpp ${CMAKE_SOURCE_DIR}/fuzz/*.hpp
    ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/layers/checked.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DINCLUDE_ROOT=${QUENLO_INCLUDE_ROOT}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${manifest} ${watched} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking that every include stays within the libraries its target links"
    VERBATIM)
  add_custom_target(quenlo_layers ALL DEPENDS ${stamp})
endfunction()
