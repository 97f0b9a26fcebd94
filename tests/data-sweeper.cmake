# A damaged table in front of the sweeper's armed purge.
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_damaged_table
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_damaged_table.cpp
               LIBS sweeper_core kv_demodata)
endif()
