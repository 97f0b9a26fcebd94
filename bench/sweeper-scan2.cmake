# The second scan, the file totals and the summary on a large demo project.
if(TARGET kv_demodata)
  kv_add_bench(bench_sweeper_scan2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sweeper_scan2.cpp
               LIBS sweeper_core kv_demodata)
endif()
