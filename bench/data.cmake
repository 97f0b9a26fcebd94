# Figures for the data layer (Paradox reading, the grouped statement, filter changes).
kv_add_bench(bench_data SOURCES data/bench_data.cpp LIBS kv_data kv_demodata Qt6::Gui)
