velum_bench(bench_parray SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_parray.cpp DEPS parray dbgc_hooks)
velum_bench(bench_parray_component SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_parray.cpp
            DEPS parray_component hlib_cfg_component)
