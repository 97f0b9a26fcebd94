# The crop tool: its rules without a window, then the window driven as the user would.
kv_add_gtest(test_crop_rules SOURCES test_crop_rules.cpp LIBS kestrum_core)
