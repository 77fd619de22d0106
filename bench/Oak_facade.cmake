velum_bench(bench_Oak_facade SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak_facade.cpp DEPS hlib)
add_dependencies(bench_Oak_facade virtualVelum)
target_compile_definitions(bench_Oak_facade PRIVATE VIRTUALVELUM_PATH="$<TARGET_FILE:virtualVelum>")
