# What a report page holds for each kind of line, and how its own layout draws it.
kv_add_qtest(test_report_page_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_report_page_layout.cpp LIBS sweeper_core)
