velum_bench(bench_Expression SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Expression.cpp DEPS common Expression dbgc_hooks)
