kv_add_bench(bench_imageops SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_imageops.cpp LIBS kv_imageops)
