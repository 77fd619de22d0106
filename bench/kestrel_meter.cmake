velum_bench(bench_kestrel_meter SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_meter.cpp
            DEPS kestrel_manager dbgc_hooks)
