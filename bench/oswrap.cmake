velum_bench(bench_oswrap SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_oswrap.cpp DEPS oswrap dbgc_hooks)
