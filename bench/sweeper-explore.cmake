# Filling the Explore page's file list from a large folder.
kv_add_bench(bench_explore_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_explore_list.cpp LIBS kv_shell kv_system Qt6::Widgets)
