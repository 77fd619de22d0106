velum_bench(bench_comctrl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_comctrl.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/bench_comctrl_floor.cpp
            DEPS comctrl comctrl_fakevcom dbgc_hooks)
velum_bench(bench_comctrl_pdb SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_comctrl_pdb.cpp
            DEPS comctrl comctrl_fakevcom dbgc_hooks)
velum_bench(bench_comctrl_files SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_comctrl_files.cpp
            DEPS comctrl vsock oswrap dbgc_hooks)
