velum_bench(bench_devicecontrol SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_devicecontrol.cpp DEPS hlib)
add_dependencies(bench_devicecontrol virtualVelum)
target_compile_definitions(bench_devicecontrol PRIVATE VIRTUALVELUM_PATH="$<TARGET_FILE:virtualVelum>")
