# The Sync thread's benchmarks need the fake unit, which is built only where the test framework is.
if(TARGET velum_fakeunit)
  velum_bench(bench_velum SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_velum.cpp
              DEPS velum velum_fakeunit dbgc_hooks ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_velum PRIVATE VELUM_1_MODULE_PATH="$<TARGET_FILE:Velum_1>")
  add_dependencies(bench_velum Velum_1)
endif()
