velum_bench(bench_Velum_1 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Velum_1.cpp
            DEPS PDB kestrel_common dbgc_hooks ${CMAKE_DL_LIBS})
target_compile_definitions(bench_Velum_1 PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_Velum_1 Velum_1)
