# A report line written with its runs at once, against the same runs written one by one.
kv_add_qtest(test_report_page_runs SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_report_page_runs.cpp LIBS sweeper_core)
