# What each kind of report page line costs in memory, beside the library's own edit.
kv_add_bench(bench_report_page_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_report_page_memory.cpp LIBS sweeper_core)
