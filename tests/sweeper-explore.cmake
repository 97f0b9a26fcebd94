# The sweeper's Explore page, its shell-style tree and list, and printing.
kv_add_qtest(test_sweeper_explore SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_explore.cpp
             LIBS sweeper_core)
