# The database layer, the demo data maker and the table reader's regression inputs.
kv_add_gtest(test_data
  SOURCES data/test_paradox.cpp data/test_query.cpp data/test_table.cpp data/test_badinput.cpp
          data/test_integrity.cpp
          data/DataFixture.h
  LIBS kv_data kv_demodata PkgConfig::PXLIB Qt6::Core Qt6::Gui)
set_tests_properties(test_data PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The libFuzzer target for the table reader: cmake -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++.
# The reader's sources are compiled into it so the fuzzer sees their coverage.
if(KV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang (libFuzzer)")
  endif()
  add_executable(fuzz_paradox_reader
    fuzz/fuzz_paradox_reader.cpp
    ${PROJECT_SOURCE_DIR}/platform/data/ParadoxFile.cpp
    ${PROJECT_SOURCE_DIR}/platform/data/ByteRangeLock.cpp)
  target_include_directories(fuzz_paradox_reader PRIVATE
    ${PROJECT_SOURCE_DIR}/platform/data ${PROJECT_SOURCE_DIR}/platform/error)
  target_compile_options(fuzz_paradox_reader PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
  target_link_options(fuzz_paradox_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_paradox_reader PRIVATE Qt6::Core PkgConfig::PXLIB)
  set_target_properties(fuzz_paradox_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

  add_executable(fuzz_statement_text
    fuzz/fuzz_statement_text.cpp
    ${PROJECT_SOURCE_DIR}/platform/data/FilterExpression.cpp
    ${PROJECT_SOURCE_DIR}/platform/data/SqlEngine.cpp
    ${PROJECT_SOURCE_DIR}/platform/data/ParadoxFile.cpp
    ${PROJECT_SOURCE_DIR}/platform/data/ByteRangeLock.cpp)
  target_include_directories(fuzz_statement_text PRIVATE
    ${PROJECT_SOURCE_DIR}/platform/data ${PROJECT_SOURCE_DIR}/platform/error)
  target_compile_options(fuzz_statement_text PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
  target_link_options(fuzz_statement_text PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_statement_text PRIVATE Qt6::Core PkgConfig::PXLIB SQLite::SQLite3)
  set_target_properties(fuzz_statement_text PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
