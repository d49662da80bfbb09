# zb_cab32_bga32_bench: Cab32 and Bga32 through the ABI against gcab,
# cabextract, gzip and bzip2 (time, peak memory, sizes). A benchmark, not a
# test. Included from bench/modules/CMakeLists.txt:  include(cab32_bga32_bench.cmake)
add_executable(zb_cab32_bga32_bench ${CMAKE_CURRENT_LIST_DIR}/cab32_bga32_bench.cpp)
target_link_libraries(zb_cab32_bga32_bench PRIVATE zb_archiver)
target_compile_definitions(zb_cab32_bga32_bench PRIVATE ZB_MODULE_DIR="${ZELKOBAR_BIN_DIR}")
add_dependencies(zb_cab32_bga32_bench cab32 bga32)
