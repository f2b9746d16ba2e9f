list (APPEND PELORA_BENCH_SOURCES
    bench/BenchMain.cpp
    bench/VBenchDesigns.cpp
    bench/VBenchModel.cpp
    bench/VBenchRatios.cpp
)
