# The armed file actions on linked, shared and differently spelled data folders.
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_actions SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_actions.cpp
               LIBS sweeper_core kv_demodata)
endif()
