velum_bench(bench_comctrl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_comctrl.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/bench_comctrl_floor.cpp
            DEPS comctrl comctrl_fakevcom dbgc_hooks)
