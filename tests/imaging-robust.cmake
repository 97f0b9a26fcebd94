# Damaged and crafted picture files, and JPEG 2000 thumbnails in the folder view.
kv_add_gtest(test_damaged_pictures
  SOURCES test_damaged_pictures.cpp test_crafted_pictures.cpp test_jpeg_decisions.cpp
          CraftedPictures.h CraftedPictures.cpp
          ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_imaging kv_thumbview JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
kv_add_qtest(test_jpeg2000_thumbs
  SOURCES test_jpeg2000_thumbs.cpp CraftedPictures.h CraftedPictures.cpp
          ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_thumbview kv_system kvUtils JPEG::JPEG PkgConfig::OPENJP2 Qt6::Widgets)

# The libFuzzer target for the checks made before a picture is decoded:
# cmake -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++. The checks' sources are compiled into it so
# the fuzzer sees their coverage.
if(KV_FUZZ)
  set(_kv_imaging ${PROJECT_SOURCE_DIR}/platform/imaging)
  add_executable(fuzz_picture_checks fuzz/fuzz_picture_checks.cpp
    ${_kv_imaging}/PictureCompleteness.cpp ${_kv_imaging}/Jpeg2000Layout.cpp
    ${_kv_imaging}/JpegDataCheck.cpp)
  target_include_directories(fuzz_picture_checks PRIVATE ${_kv_imaging})
  target_compile_options(fuzz_picture_checks PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
  target_link_options(fuzz_picture_checks PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_picture_checks PRIVATE Qt6::Core JPEG::JPEG)
  set_target_properties(fuzz_picture_checks PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
