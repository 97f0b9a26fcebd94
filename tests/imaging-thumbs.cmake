kv_add_gtest(test_thumbs_rules SOURCES test_thumbs_rules.cpp LIBS kv_thumbview Qt6::Gui)
kv_add_qtest(test_folderthumbview SOURCES test_folderthumbview.cpp LIBS kv_thumbview kv_system kvUtils Qt6::Widgets)
kv_add_qtest(test_folder_reread SOURCES test_folder_reread.cpp LIBS kv_thumbview Qt6::Widgets)
