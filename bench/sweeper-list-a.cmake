# The Catalog listing of a large Product table, in the dry run and with the rename armed.
if(TARGET kv_demodata)
  kv_add_bench(bench_list_catalog SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_list_catalog.cpp
               LIBS sweeper_core kv_demodata)
endif()
