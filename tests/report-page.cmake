# The report page's lines written at once, and its layout after a long block.
kv_add_qtest(test_report_page_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_report_page_lines.cpp LIBS sweeper_core)
