# The armed file actions on linked, shared and differently spelled data folders (the fixtures
# make links and pipes, so the test needs a POSIX system). Another user of the tables writes
# rows from a program of its own while the actions run.
if(TARGET kv_demodata AND UNIX)
  add_executable(table_row_writer ${CMAKE_CURRENT_LIST_DIR}/table_row_writer.cpp)
  target_link_libraries(table_row_writer PRIVATE kv_data Qt6::Core)
  kv_add_qtest(test_sweeper_actions SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_actions.cpp
               LIBS sweeper_core kv_demodata)
  target_compile_definitions(test_sweeper_actions
                             PRIVATE KV_ROW_WRITER="$<TARGET_FILE:table_row_writer>")
  add_dependencies(test_sweeper_actions table_row_writer)
endif()
