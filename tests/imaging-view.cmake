kv_add_gtest(test_imageops SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_imageops.cpp LIBS kv_imageops)
kv_add_qtest(test_imageview SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_imageview.cpp LIBS kv_imageview Qt6::Widgets)
