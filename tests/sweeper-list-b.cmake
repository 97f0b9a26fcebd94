# The sweeper's Material and PlanRoom listings.
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_list_mat_plan SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_list_mat_plan.cpp
               LIBS sweeper_core kv_demodata)
endif()
