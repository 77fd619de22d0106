velum_bench(bench_velum_common SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_velum_common.cpp
            DEPS velum_common dbgc_hooks ${CMAKE_DL_LIBS})
target_compile_definitions(bench_velum_common PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_velum_common Velum_1)
target_include_directories(bench_velum_common PRIVATE ${CMAKE_SOURCE_DIR}/main/app/common/velum/tests)
target_compile_definitions(bench_velum_common PRIVATE
  VELUM_PRESETINFO_JSON="${PROJECT_SOURCE_DIR}/main/app/common/devicecontrol/VirtualVelum/Descriptor/PresetInfo_1.json")
