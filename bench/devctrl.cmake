velum_bench(bench_devctrl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_devctrl.cpp DEPS devctrl dbgc_hooks)
