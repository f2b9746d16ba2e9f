# The benchmark binary: its own files (it links the test support and simulated
# peers, compiled once for the tests and the benchmarks).
list (APPEND PELORA_BENCH_SOURCES
    bench/BenchMain.cpp
    bench/VBenchApplicationCases.cpp
    bench/VBenchApplicationChild.cpp
    bench/VBenchApplicationPeers.cpp
    bench/VBenchApplicationSite.cpp
    bench/VBenchApplicationUnit.cpp
    bench/VBenchDesigns.cpp
    bench/VBenchLocalServices.cpp
    bench/VBenchModel.cpp
    bench/VBenchNetwork.cpp
    bench/VBenchProjectCompile.cpp
    bench/VBenchProjectMemory.cpp
    bench/VBenchRatios.cpp
    bench/VBenchStartup.cpp
)
