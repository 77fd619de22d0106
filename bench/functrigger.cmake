velum_bench(bench_functrigger SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_functrigger.cpp DEPS functrigger dbgc_hooks)
