velum_bench(bench_Oak SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak.cpp
            DEPS Oak kestrel_common dbgc_hooks ${CMAKE_DL_LIBS})
target_compile_definitions(bench_Oak PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_Oak Velum_1)
