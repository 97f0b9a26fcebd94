# Whole refresh runs (the sweep of every page, and a run with every action armed) on one large
# project at several sizes: time and peak memory per run.
if(TARGET kv_rundata)
  kv_add_bench(bench_sweeper_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sweeper_run.cpp
               LIBS sweeper_core kv_rundata)
endif()
