velum_bench(bench_FileCache SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_FileCache.cpp DEPS FileCache ZLIB::ZLIB dbgc_hooks)
