velum_bench(bench_Oak SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak.cpp DEPS Oak dbgc_hooks)
