velum_bench(bench_FadeTime SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_FadeTime.cpp DEPS FadeTime dbgc_hooks)
