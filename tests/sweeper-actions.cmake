# The armed file actions on linked, shared and differently spelled data folders (the fixtures
# make links and pipes, so the test needs a POSIX system).
if(TARGET kv_demodata AND UNIX)
  kv_add_qtest(test_sweeper_actions SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_actions.cpp
               LIBS sweeper_core kv_demodata)
endif()
