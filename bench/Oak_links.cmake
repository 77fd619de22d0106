velum_bench(bench_Oak_links SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak_links.cpp
            DEPS Oak kestrel_manager kestrel_common dbgc_hooks ${CMAKE_DL_LIBS})
target_compile_definitions(bench_Oak_links PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_Oak_links Velum_1)
