find_package(ZLIB REQUIRED)
# OpenSSL's MD5 is the reference when libssl-dev is installed; without it only CRC-32 is compared.
find_package(OpenSSL COMPONENTS Crypto)
velum_bench(bench_hlib_checksum SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hlib_checksum.cpp
  DEPS hlib dbgc_hooks ZLIB::ZLIB)
if(OpenSSL_FOUND)
  target_link_libraries(bench_hlib_checksum PRIVATE OpenSSL::Crypto)
  target_compile_definitions(bench_hlib_checksum PRIVATE HLIB_BENCH_WITH_OPENSSL=1)
endif()
