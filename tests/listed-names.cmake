# The packed names a file list keeps of its folder: their order and their changes.
kv_add_gtest(test_listed_names SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_listed_names.cpp LIBS kv_shell)
