# The purge of many orphans on a real disk, with and without flushing each backup before its
# original goes.
if(TARGET kv_demodata AND UNIX)
  kv_add_bench(bench_sweeper_purge SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sweeper_purge.cpp
               LIBS sweeper_core kv_demodata)
endif()
