velum_bench(bench_TMS SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_TMS.cpp DEPS TMS dbgc_hooks)
