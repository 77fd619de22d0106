velum_bench(bench_kestrel_collection SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_collection.cpp
            DEPS common kestrel_manager dbgc_hooks)
