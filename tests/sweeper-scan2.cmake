# The sweeper's second scan, the file totals and the summary.
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_scan2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_scan2.cpp
               LIBS sweeper_core kv_demodata)
endif()
