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
      get_target_property(srcs ${target} SOURCES)
      get_target_property(target_dir ${target} SOURCE_DIR)
      foreach(src IN LISTS srcs)
        get_filename_component(src_name ${src} NAME)
        get_filename_component(src ${src} ABSOLUTE BASE_DIR ${target_dir})
        if("${target}/${src_name}" IN_LIST VELUM_UNITY_SKIP)
          set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
      # A test fixture in an anonymous namespace is fine in its own source; GCC only warns
      # because in a batch that source is an included file, as if it were a header.
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
    endif()
  endforeach()
endfunction()

# Precompiled headers: every test source parses the test framework's headers (about 3 s of
# compile time each under the sanitizers), every benchmark source the benchmark header. Each
# framework's headers are compiled once, in a small donor executable, and every executable that
# links the framework with the same compile options reuses that one header; an executable whose
# options differ (an extra sanitizer, say) compiles its own. The header is force-included, so a
# source that forgets an include still builds here: the builds without VELUM_PCH catch that.
function(_velum_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _velum_targets_under(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The donor compiles as an executable so its header has the executables' -fPIE, which GCC
# checks when it loads a precompiled header.
function(_velum_pch_donor donor link headers)
  set(src ${CMAKE_BINARY_DIR}/velum_pch/${donor}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
  add_executable(${donor} EXCLUDE_FROM_ALL ${src})
  target_link_libraries(${donor} PRIVATE ${link})
  target_precompile_headers(${donor} PRIVATE ${headers})
endfunction()

function(velum_apply_pch)
  _velum_pch_donor(velum_pch_gtest "GTest::gtest" "<gtest/gtest.h>")
  # The benchmarks' folder finds the package for itself; its imported target is not seen here.
  if(VELUM_BENCH)
    find_package(benchmark QUIET)
  endif()
  if(TARGET benchmark::benchmark)
    _velum_pch_donor(velum_pch_bench benchmark::benchmark "<benchmark/benchmark.h>")
  endif()
  _velum_targets_under(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" OR target MATCHES "^velum_pch_")
      continue()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(libs MATCHES "GTest::")
      set(donor velum_pch_gtest)
      set(headers "<gtest/gtest.h>")
    elseif(libs MATCHES "benchmark::" AND TARGET velum_pch_bench)
      set(donor velum_pch_bench)
      set(headers "<benchmark/benchmark.h>")
    else()
      continue()
    endif()
    # A precompiled header is made per language of the target, so a target with a C source
    # cannot reuse the donor's C++ one; it makes its own, for its C++ sources only.
    get_target_property(srcs ${target} SOURCES)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(donor_options ${donor} COMPILE_OPTIONS)
    if("${options}" STREQUAL "${donor_options}" AND NOT srcs MATCHES "\\.c(;|$)")
      target_precompile_headers(${target} REUSE_FROM ${donor})
    else()
      list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  endforeach()
endfunction()
