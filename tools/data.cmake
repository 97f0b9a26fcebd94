# The demo data maker: a library for test fixtures and a program for the demo folder.
add_library(kv_demodata STATIC demodata/DemoData.h demodata/DemoData.cpp)
target_include_directories(kv_demodata PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/demodata)
target_link_libraries(kv_demodata PUBLIC Qt6::Core Qt6::Gui kv_error PRIVATE kv_data PkgConfig::PXLIB)

add_executable(kv_make_demo_data demodata/main.cpp)
target_link_libraries(kv_make_demo_data PRIVATE kv_demodata Qt6::Gui)
set_target_properties(kv_make_demo_data PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
