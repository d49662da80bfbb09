# zb_zip_bench: Unzip32 extraction against unzip -q and Zip32j level-6
# creation against zip -q -6 -r (time, CPU time, peak memory, archive size)
# on the mixed tree of zb_module_bench. A benchmark, not a test. Included from
# bench/modules/CMakeLists.txt:  include(zip32j_bench.cmake)
add_executable(zb_zip_bench ${CMAKE_CURRENT_LIST_DIR}/zip32j_bench.cpp)
target_link_libraries(zb_zip_bench PRIVATE zb_archiver)
target_compile_definitions(zb_zip_bench PRIVATE ZB_MODULE_DIR="${ZELKOBAR_BIN_DIR}")
# zb_module_bench builds the tree when none is given.
add_dependencies(zb_zip_bench unzip32 zip32j zip32_engine zb_module_bench)
