velum_bench(bench_dbgc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_dbgc.cpp DEPS dbgc dbgc_hooks)
