# Whole armed runs over many small random data folders: no picture is ever lost.
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_property SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_property.cpp
               LIBS sweeper_core kv_demodata PkgConfig::PXLIB)
endif()
