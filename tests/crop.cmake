# The crop tool: its rules without a window, then the window driven as the user would.
kv_add_gtest(test_crop_rules SOURCES test_crop_rules.cpp LIBS kestrum_core)
if(TARGET kv_imageview AND TARGET kv_thumbview)
  kv_add_qtest(test_crop_window SOURCES test_crop_window.cpp LIBS kestrum_core)
endif()
