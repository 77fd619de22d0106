velum_bench(bench_kpcp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_kpcp.cpp DEPS kpcp kestrel_manager dbgc_hooks)
# The transfer benchmark sends to the fake player of the protocol tests.
target_include_directories(bench_kpcp PRIVATE ${CMAKE_SOURCE_DIR}/main/app/common/kpcp/tests)
