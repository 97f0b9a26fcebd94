kv_add_bench(bench_crafted_pictures
  SOURCES bench_crafted_pictures.cpp
          ${PROJECT_SOURCE_DIR}/tests/CraftedPictures.cpp ${PROJECT_SOURCE_DIR}/tests/ImagingFixtures.cpp
  LIBS kv_imaging kv_thumbview JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
target_include_directories(bench_crafted_pictures PRIVATE ${PROJECT_SOURCE_DIR}/tests)
kv_add_bench(bench_jpeg_decode
  SOURCES bench_jpeg_decode.cpp
          ${PROJECT_SOURCE_DIR}/tests/CraftedPictures.cpp ${PROJECT_SOURCE_DIR}/tests/ImagingFixtures.cpp
          ${PROJECT_SOURCE_DIR}/tests/ExifFixtures.cpp
  LIBS kv_imaging kv_thumbview JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
target_include_directories(bench_jpeg_decode PRIVATE ${PROJECT_SOURCE_DIR}/tests)


kv_add_bench(bench_crafted_formats
  SOURCES bench_crafted_formats.cpp
          ${PROJECT_SOURCE_DIR}/tests/CraftedPictures.cpp ${PROJECT_SOURCE_DIR}/tests/ImagingFixtures.cpp
  LIBS kv_imaging kv_thumbview JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
target_include_directories(bench_crafted_formats PRIVATE ${PROJECT_SOURCE_DIR}/tests)
