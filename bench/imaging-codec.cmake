kv_add_bench(bench_decode_memory SOURCES bench_decode_memory.cpp LIBS kv_imaging JPEG::JPEG Qt6::Gui)
# The camera files carry EXIF segments made by the tests' own fixture.
kv_add_bench(bench_camera_thumbs
  SOURCES bench_camera_thumbs.cpp ${PROJECT_SOURCE_DIR}/tests/ExifFixtures.cpp
  LIBS kv_thumbview kv_imaging JPEG::JPEG Qt6::Widgets Qt6::Concurrent)
target_include_directories(bench_camera_thumbs PRIVATE ${PROJECT_SOURCE_DIR}/tests)
