velum_bench(bench_kestrel_component SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_component.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_component_logic.cpp
            DEPS kestrel_manager dbgc_hooks)
# Instances of the object component come from the shipped plug-in.
target_compile_definitions(bench_kestrel_component PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_kestrel_component Velum_1)
