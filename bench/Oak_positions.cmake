velum_bench(bench_Oak_positions SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak_positions.cpp
            DEPS Oak kestrel_manager kestrel_common dbgc_hooks ${CMAKE_DL_LIBS})
target_compile_definitions(bench_Oak_positions PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_Oak_positions Velum_1)
