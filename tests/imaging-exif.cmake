kv_add_gtest(test_exif_pictures
  SOURCES test_exif_orientation.cpp test_stored_thumbnail.cpp ExifFixtures.h ExifFixtures.cpp
          ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_thumbview kv_imaging kv_system JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)

kv_add_qtest(test_oriented_folder_view
  SOURCES test_oriented_folder_view.cpp ExifFixtures.h ExifFixtures.cpp
          ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_thumbview kv_imaging JPEG::JPEG PkgConfig::OPENJP2 Qt6::Widgets)

# The libFuzzer target for the EXIF reader: cmake -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++.
if(KV_FUZZ)
  add_executable(fuzz_exif_segment
    fuzz/fuzz_exif_segment.cpp ${PROJECT_SOURCE_DIR}/platform/imaging/ExifData.cpp)
  target_include_directories(fuzz_exif_segment PRIVATE ${PROJECT_SOURCE_DIR}/platform/imaging)
  target_compile_options(fuzz_exif_segment PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
  target_link_options(fuzz_exif_segment PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_exif_segment PRIVATE Qt6::Core Qt6::Gui)
  set_target_properties(fuzz_exif_segment PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
