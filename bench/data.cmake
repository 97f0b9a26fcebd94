# Figures for the data layer (Paradox reading, the grouped statement, filter changes).
kv_add_bench(bench_data SOURCES data/bench_data.cpp LIBS kv_data kv_demodata Qt6::Gui)
# Time and peak memory of the grouped statement against the sqlite3 library, 10,000 to 1,000,000 rows.
kv_add_bench(bench_data_memory SOURCES data/bench_data_memory.cpp LIBS kv_data kv_demodata Qt6::Gui)
