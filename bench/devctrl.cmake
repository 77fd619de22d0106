velum_bench(bench_devctrl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_devctrl.cpp DEPS devctrl dbgc_hooks)
velum_bench(bench_devctrl_facade SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_devctrl_facade.cpp DEPS devctrl MMS_testsupport dbgc_hooks)
