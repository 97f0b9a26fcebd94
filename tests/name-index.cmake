# The run's case-ignoring index of a folder's file names, for names of every width.
kv_add_gtest(test_name_index SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_name_index.cpp LIBS sweeper_core)
