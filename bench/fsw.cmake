velum_bench(bench_fsw SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_fsw.cpp DEPS fsw dbgc_hooks)
