velum_bench(bench_kestrel_config SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kestrel_config.cpp
            DEPS kestrel_manager dbgc_hooks)
# The object component comes from the built plug-in through the loader.
target_compile_definitions(bench_kestrel_config PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
add_dependencies(bench_kestrel_config Velum_1)
