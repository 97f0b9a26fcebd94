# Whole armed runs over many small random data folders: no picture is ever lost, also while
# another user's program writes a row.
if(TARGET kv_demodata AND TARGET table_row_writer)
  kv_add_qtest(test_sweeper_property SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_property.cpp
               LIBS sweeper_core kv_demodata PkgConfig::PXLIB)
  target_compile_definitions(test_sweeper_property
                             PRIVATE KV_ROW_WRITER="$<TARGET_FILE:table_row_writer>")
  add_dependencies(test_sweeper_property table_row_writer)
endif()
