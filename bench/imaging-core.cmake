# The library's side of the comparison encodes through the tests' own libjpeg writer.
kv_add_bench(bench_PictureIO
  SOURCES bench_PictureIO.cpp ${PROJECT_SOURCE_DIR}/tests/ImagingFixtures.cpp
  LIBS kv_imaging JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
target_include_directories(bench_PictureIO PRIVATE ${PROJECT_SOURCE_DIR}/tests)
