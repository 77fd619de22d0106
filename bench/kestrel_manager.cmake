velum_bench(bench_kestrel_manager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_manager.cpp
            DEPS kestrel_manager dbgc_hooks)
target_compile_definitions(bench_kestrel_manager PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_kestrel_manager Velum_1)
