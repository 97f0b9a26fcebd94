# The data maker of the whole-run benchmarks: one large project with Shared beside it.
add_library(kv_rundata STATIC benchdata/RunData.h benchdata/RunData.cpp)
target_include_directories(kv_rundata PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/benchdata)
target_link_libraries(kv_rundata PUBLIC Qt6::Core PRIVATE kv_demodata kv_error)
