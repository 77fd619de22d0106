velum_bench(bench_PDB_linkgroup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_PDB_linkgroup.cpp DEPS PDB linkgroup dbgc_hooks)
target_include_directories(bench_PDB_linkgroup PRIVATE ${CMAKE_SOURCE_DIR}/lib/PDB/tests)
