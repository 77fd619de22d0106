velum_bench(bench_devicecontrol SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_devicecontrol.cpp DEPS hlib)
add_dependencies(bench_devicecontrol virtualVelum)
target_compile_definitions(bench_devicecontrol PRIVATE VIRTUALVELUM_PATH="$<TARGET_FILE:virtualVelum>")
velum_bench(bench_devicecontrol_changes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_devicecontrol_changes.cpp
            DEPS devicecontrol dbgc_hooks)
add_dependencies(bench_devicecontrol_changes velum_descriptors Velum_1)
target_compile_definitions(bench_devicecontrol_changes PRIVATE VELUM_SYSTEM_DATA="${VELUM_RUNTIME_DIR}")
