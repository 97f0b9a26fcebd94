# The refresh run's orphan and duplicate scans with their armed file actions.
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_scan13 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_scan13.cpp
               LIBS sweeper_core kv_demodata)
endif()
