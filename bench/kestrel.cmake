velum_bench(bench_kestrel SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel.cpp DEPS kestrel_manager dbgc_hooks)
