kv_add_bench(bench_PictureIO SOURCES bench_PictureIO.cpp LIBS kv_imaging JPEG::JPEG Qt6::Gui)
