# The colour of a picture name whichever letter case the table and the folder spell it in.
kv_add_qtest(test_colour_code_case SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_colour_code_case.cpp LIBS sweeper_core)
