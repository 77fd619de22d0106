find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
velum_bench(bench_hlib_checksum SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hlib_checksum.cpp
  DEPS hlib ZLIB::ZLIB OpenSSL::Crypto)
