kv_add_gtest(test_registry SOURCES test_registry.cpp LIBS kv_system)
kv_add_gtest(test_inifile SOURCES test_inifile.cpp LIBS kv_system)
kv_add_gtest(test_versioninfo SOURCES test_versioninfo.cpp LIBS kv_system)
kv_add_qtest(test_about SOURCES test_about.cpp LIBS kestrum_core kestrum_version)
