# Two sweeps of one project in two processes (the test program runs itself as the second).
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_two_sweeps
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_two_sweeps.cpp
               LIBS sweeper_core kv_demodata)
endif()
