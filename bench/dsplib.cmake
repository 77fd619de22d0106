velum_bench(bench_dsplib SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_dsplib.cpp DEPS dsplib hlib_cfg_component)
