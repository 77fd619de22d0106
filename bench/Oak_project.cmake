find_package(ZLIB REQUIRED)
velum_bench(bench_Oak_project SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_Oak_project.cpp
            DEPS Oak dbgc_hooks ZLIB::ZLIB)
target_compile_definitions(bench_Oak_project PRIVATE
  VELUM_PROJECTINFO_DESCRIPTOR="${PROJECT_SOURCE_DIR}/main/app/common/devicecontrol/VirtualVelum/Descriptor/ProjectInfo_1.json")
