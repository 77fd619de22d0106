# Project helpers: one static library per folder, one GoogleTest binary per library.

# velum_library(<name> [DEPS <targets>...])
# Builds every .c/.cpp in the calling folder (not tests/) into a static library whose folder
# is its public include directory, and adds tests/ when it exists.
function(velum_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(VELUM_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# velum_gtest(<name> [DEPS <targets>...])
# One GoogleTest binary from every .cpp in the calling tests/ folder, registered with CTest.
function(velum_gtest name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# velum_bench(<name> SOURCES <files>... DEPS <targets>...)
function(velum_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  add_dependencies(bench ${name})
endfunction()

# Unity builds parse each header once per batch of sources instead of once per source, which
# most of all spares the test binaries' repeated test-framework headers. Sources of one batch
# share one translation unit, so only targets whose file-local names (static functions,
# anonymous namespaces, macros) stay apart are listed; any other target builds source by
# source, so a new library or test binary needs no entry to build.
include(${CMAKE_CURRENT_LIST_DIR}/VelumUnity.cmake)
# 0 puts each target in one batch: a target that builds so has no clash that a new source
# could later bring into a batch with it.
set(VELUM_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch (0: a whole target)")
function(velum_apply_unity)
  foreach(target IN LISTS VELUM_UNITY_TARGETS)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELUM_UNITY_BATCH_SIZE})
      # A test fixture in an anonymous namespace is fine in its own source; GCC only warns
      # because in a batch that source is an included file, as if it were a header.
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
    endif()
  endforeach()
endfunction()
