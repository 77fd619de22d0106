velum_bench(bench_HOSC SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_HOSC.cpp DEPS HOSC dbgc_hooks)
