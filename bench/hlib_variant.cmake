velum_bench(bench_hlib_variant SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hlib_variant.cpp DEPS hlib dbgc_hooks)
