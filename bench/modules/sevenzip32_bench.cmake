# zb_sevenzip32_bench: 7-zip32's listing of a 100,000-entry archive against
# 7zz l (time and peak memory). A benchmark, not a test. Included from
# bench/modules/CMakeLists.txt:  include(sevenzip32_bench.cmake)
add_executable(zb_sevenzip32_bench ${CMAKE_CURRENT_LIST_DIR}/sevenzip32_bench.cpp)
target_link_libraries(zb_sevenzip32_bench PRIVATE zb_archiver_abi ${CMAKE_DL_LIBS})
target_compile_definitions(zb_sevenzip32_bench PRIVATE ZB_MODULE_DIR="${ZELKOBAR_BIN_DIR}")
add_dependencies(zb_sevenzip32_bench sevenzip32)
