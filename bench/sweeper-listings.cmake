# How a run lists a large folder, against Qt listing the same folder.
kv_add_bench(bench_sweeper_listings SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sweeper_listings.cpp
             LIBS sweeper_core)
