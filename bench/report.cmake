# Writing a long report page inside one block.
kv_add_bench(bench_report_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_report_page.cpp LIBS sweeper_core)
