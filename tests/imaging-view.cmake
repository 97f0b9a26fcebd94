kv_add_gtest(test_imageops SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_imageops.cpp LIBS kv_imageops)
