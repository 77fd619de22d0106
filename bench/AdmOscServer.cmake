velum_bench(bench_AdmOscServer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_AdmOscServer.cpp
            DEPS AdmOscServer Oak kestrel_common TMS oswrap hlib dbgc_hooks ${CMAKE_DL_LIBS})
# The set goes through the object component, whose type is read from the built plug-in.
target_compile_definitions(bench_AdmOscServer PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_AdmOscServer Velum_1)
# The 128-object load is sent to the program itself, started by the benchmark.
velum_bench(bench_AdmOscLoad SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_AdmOscLoad.cpp DEPS ${OSCPACK_LIBRARY})
target_include_directories(bench_AdmOscLoad PRIVATE ${OSCPACK_INCLUDE_DIR})
target_compile_definitions(bench_AdmOscLoad PRIVATE VIRTUALVELUM_PATH="$<TARGET_FILE:virtualVelum>")
add_dependencies(bench_AdmOscLoad virtualVelum)
