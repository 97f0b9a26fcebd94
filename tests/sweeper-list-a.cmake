# The Catalog listing with the product picture rename, and the Logo listing.
if(TARGET kv_demodata)
  kv_add_qtest(test_sweeper_list_cat_logo
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sweeper_list_cat_logo.cpp
               LIBS sweeper_core kv_demodata)
endif()
