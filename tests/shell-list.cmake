# The shell-style file list of the Explore page, filled from one listing of its folder.
kv_add_qtest(test_shell_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shell_list.cpp LIBS kv_shell kv_system)
