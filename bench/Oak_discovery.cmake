velum_bench(bench_Oak_discovery SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak_discovery.cpp
            DEPS Oak kestrel_common dbgc_hooks ${CMAKE_DL_LIBS})
target_compile_definitions(bench_Oak_discovery PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_Oak_discovery Velum_1)
