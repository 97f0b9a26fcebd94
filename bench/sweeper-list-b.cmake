# The Material and PlanRoom listings over large tables and folders.
if(TARGET kv_demodata)
  kv_add_bench(bench_list_mat_plan SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_list_mat_plan.cpp
               LIBS sweeper_core kv_demodata)
endif()
