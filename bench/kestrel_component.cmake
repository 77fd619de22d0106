velum_bench(bench_kestrel_component SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_component.cpp
            DEPS kestrel_manager dbgc_hooks)
