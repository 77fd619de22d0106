velum_bench(bench_HOSC SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_HOSC.cpp
            DEPS HOSC Oak kestrel_common TMS VComPlus vsock oswrap hlib dbgc_hooks ${CMAKE_DL_LIBS})
# The object component's round trips read its type from the built plug-in.
target_compile_definitions(bench_HOSC PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_HOSC Velum_1)
