# The benchmark binary: its own files, then the test support and simulated peers it
# shares with the tests.
list (APPEND PELORA_BENCH_SOURCES
    bench/BenchMain.cpp
    bench/VBenchDesigns.cpp
    bench/VBenchModel.cpp
    bench/VBenchNetwork.cpp
    bench/VBenchProjectCompile.cpp
    bench/VBenchProjectMemory.cpp
    bench/VBenchRatios.cpp
    bench/VBenchStartup.cpp
    tests/peers/VFakeHttpServer.cpp
    tests/peers/VSimulatedConMonManager.cpp
    tests/peers/VSimulatedConMonServer.cpp
    tests/peers/VSimulatedMarwenDevice.cpp
    tests/peers/VTestCertificates.cpp
    tests/support/VScriptedDialogLauncher.cpp
    tests/support/VScriptedPromptService.cpp
    tests/support/VTestDisplay.cpp
    tests/support/VTestEnvironment.cpp
)
