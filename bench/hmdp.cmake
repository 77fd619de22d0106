velum_bench(bench_hmdp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hmdp.cpp DEPS hmdp vsock oswrap dbgc_hooks)
