# The demo data maker: a library for test fixtures and a program for the demo folder.
add_library(kv_demodata STATIC demodata/DemoData.h demodata/DemoData.cpp)
target_include_directories(kv_demodata PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/demodata)
target_link_libraries(kv_demodata PUBLIC Qt6::Core kv_system PRIVATE Qt6::Gui PkgConfig::PXLIB)
