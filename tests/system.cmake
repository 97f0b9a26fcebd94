kv_add_gtest(test_registry SOURCES test_registry.cpp LIBS kv_system)
kv_add_gtest(test_inifile SOURCES test_inifile.cpp LIBS kv_system)
