velum_bench(bench_kpcp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kpcp.cpp DEPS kpcp kestrel_manager dbgc_hooks)
