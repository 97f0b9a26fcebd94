kv_add_bench(bench_thumbs SOURCES bench_thumbs.cpp LIBS kv_thumbview Qt6::Widgets Qt6::Concurrent)
kv_add_bench(bench_folder_reread SOURCES bench_folder_reread.cpp LIBS kv_thumbview Qt6::Widgets)
