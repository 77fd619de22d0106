velum_bench(bench_common SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_common.cpp DEPS common dbgc_hooks)
