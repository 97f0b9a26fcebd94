# Window placement on the screen, and the crop tool's picture on the clipboard.
kv_add_gtest(test_window_placement SOURCES test_window_placement.cpp LIBS kv_system)
kv_add_gtest(test_picture_mime SOURCES test_picture_mime.cpp LIBS kestrum_core)
