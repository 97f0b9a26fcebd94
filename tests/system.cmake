kv_add_gtest(test_registry SOURCES test_registry.cpp LIBS kv_system)
