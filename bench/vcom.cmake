velum_bench(bench_vcom SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_vcom.cpp DEPS VComPlus TMS vsock oswrap hlib dbgc_hooks)
