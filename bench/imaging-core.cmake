kv_add_bench(bench_PictureIO SOURCES bench_PictureIO.cpp LIBS kv_imaging Qt6::Gui)
