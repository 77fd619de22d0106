velum_bench(bench_PDB SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_PDB.cpp DEPS PDB dbgc_hooks)
velum_bench(bench_PDB_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_PDB_json.cpp DEPS PDB dbgc_hooks)
target_include_directories(bench_PDB_json PRIVATE ${CMAKE_SOURCE_DIR}/lib/PDB/tests)
velum_bench(bench_PDB_component SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_PDB_component.cpp DEPS PDB dbgc_hooks)
