# Small helpers so that each area adds its tests, benchmarks and tools in a fragment of its own.

# kv_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(kv_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# The offscreen platform's own screen is 800 x 800, smaller than the windows' designed sizes,
# which keep to the screen; the window tests run on a screen that holds them whole.
set(KV_TEST_SCREENS ${PROJECT_BINARY_DIR}/test-screens.json)
file(WRITE ${KV_TEST_SCREENS} "{ \"screens\": [ { \"name\": \"Test\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1200, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")

# kv_add_qtest(NAME SOURCES a.cpp LIBS lib1): a QtTest program (the source holds QTEST_MAIN)
function(kv_add_qtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Qt6::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT_MODIFICATION
    "QT_QPA_PLATFORM=set:offscreen:configfile=${KV_TEST_SCREENS}")
endfunction()

# kv_add_bench(NAME SOURCES a.cpp LIBS lib1): a program that prints figures; not a test
function(kv_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# Every *.cmake fragment in the calling folder, in name order.
macro(kv_include_fragments)
  file(GLOB _kv_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _kv_fragments)
  foreach(_f ${_kv_fragments})
    include(${_f})
  endforeach()
endmacro()
