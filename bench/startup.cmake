velum_bench(bench_startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup.cpp DEPS hlib)
add_dependencies(bench_startup virtualVelum)
target_compile_definitions(bench_startup PRIVATE VIRTUALVELUM_PATH="$<TARGET_FILE:virtualVelum>")
