velum_bench(bench_HOSC SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_HOSC.cpp DEPS HOSC TMS VComPlus vsock oswrap hlib dbgc_hooks)
