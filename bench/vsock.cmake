velum_bench(bench_vsock SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_vsock.cpp DEPS vsock oswrap hlib)
