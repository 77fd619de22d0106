velum_bench(bench_Oak_scene SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak_scene.cpp
            DEPS Oak kestrel_common dbgc_hooks ${CMAKE_DL_LIBS})
target_compile_definitions(bench_Oak_scene PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>"
  VELUM_PRESETINFO_DESCRIPTOR="${PROJECT_SOURCE_DIR}/main/app/common/devicecontrol/VirtualVelum/Descriptor/PresetInfo_1.json")
add_dependencies(bench_Oak_scene Velum_1)
