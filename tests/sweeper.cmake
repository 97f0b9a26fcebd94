# The sweeper's window, its report pages and its start-up.
kv_add_qtest(test_report_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_report_page.cpp LIBS sweeper_core)
kv_add_qtest(test_sweeper_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_run.cpp LIBS sweeper_core)
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_listing SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_listing.cpp
               LIBS sweeper_core kv_demodata)
  kv_add_qtest(test_sweeper_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_startup.cpp
               LIBS sweeper_core kv_demodata)
endif()
kv_add_qtest(test_status_progress SOURCES test_status_progress.cpp LIBS sweeper_core)
