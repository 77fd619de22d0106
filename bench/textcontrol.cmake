velum_bench(bench_textcontrol SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_textcontrol.cpp DEPS textcontrol TMS VComPlus vsock oswrap hlib dbgc_hooks)
