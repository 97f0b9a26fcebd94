kv_add_bench(bench_imageops SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_imageops.cpp LIBS kv_imageops)
kv_add_bench(bench_imageview SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_imageview.cpp LIBS kv_imageview)
