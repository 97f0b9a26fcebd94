kv_add_gtest(test_kvUtils SOURCES test_kvUtils.cpp LIBS kvUtils Qt6::Core)
kv_add_gtest(test_hash SOURCES test_hash.cpp LIBS sweeper_core)
