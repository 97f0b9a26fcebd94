kv_add_bench(bench_clipboard SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_clipboard.cpp LIBS kestrum_core)
