velum_bench(bench_hlib SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hlib.cpp DEPS hlib dbgc_hooks)
