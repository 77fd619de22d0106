velum_bench(bench_PDB SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_PDB.cpp DEPS PDB dbgc_hooks)
