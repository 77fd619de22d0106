velum_bench(bench_kestrel SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel.cpp DEPS kestrel_manager dbgc_hooks)
velum_bench(bench_kestrel_common SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_common.cpp
            DEPS kestrel_common dbgc_hooks)
