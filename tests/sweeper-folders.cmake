# The scans and their armed actions on folders met twice, names in any encoding, pipes, a
# folder the run cannot read and the leftovers of a killed sweep (the fixtures make links, pipes,
# mounts and raw byte names, so the test needs a POSIX system).
if(TARGET kv_demodata AND UNIX)
  kv_add_qtest(test_sweeper_folders SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_folders.cpp
               LIBS sweeper_core kv_demodata)
endif()
