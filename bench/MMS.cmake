velum_bench(bench_MMS SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_MMS.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bench_MMS_parameter.cpp DEPS MMS MMS_testsupport dbgc_hooks)
