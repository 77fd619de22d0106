velum_bench(bench_kestrel_component SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_component.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_component_logic.cpp
            DEPS kestrel_manager dbgc_hooks)
# The framework builds its instances from a component library with every create function: the test
# component of the loader's tests, at the object component's largest size (128 inputs, 64 outputs),
# built here so that a tree without tests has it too.
set(bench_kestrel_plugin_dir ${CMAKE_CURRENT_BINARY_DIR}/kestrel_component_plugin)
add_library(bench_kestrel_plugin MODULE ${PROJECT_SOURCE_DIR}/lib/kestrel/manager/tests/plugins/kestrel_TestComponent.cpp)
target_compile_definitions(bench_kestrel_plugin PRIVATE TC_NAME="BenchObject" TC_PROBE TC_MAX_X=128 TC_MAX_Y=64)
target_link_libraries(bench_kestrel_plugin PRIVATE hlib_cfg_component kestrel_common parray_component hlib)
target_link_options(bench_kestrel_plugin PRIVATE -Wl,--exclude-libs,ALL ${VELUM_MODULE_NO_UNDEFINED})
set_target_properties(bench_kestrel_plugin PROPERTIES
  PREFIX "lib" OUTPUT_NAME "BenchObject_1" SUFFIX ".so" NO_SONAME ON
  LIBRARY_OUTPUT_DIRECTORY ${bench_kestrel_plugin_dir})
target_compile_definitions(bench_kestrel_component PRIVATE
  BENCH_COMPONENT_MODULE_PATH="$<TARGET_FILE:bench_kestrel_plugin>")
add_dependencies(bench_kestrel_component bench_kestrel_plugin)
