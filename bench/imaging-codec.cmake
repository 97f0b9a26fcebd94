kv_add_bench(bench_decode_memory SOURCES bench_decode_memory.cpp LIBS kv_imaging JPEG::JPEG Qt6::Gui)
kv_add_bench(bench_camera_thumbs SOURCES bench_camera_thumbs.cpp
  LIBS kv_thumbview kv_imaging JPEG::JPEG Qt6::Widgets Qt6::Concurrent)
