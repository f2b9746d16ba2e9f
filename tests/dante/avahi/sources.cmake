# The DNS-SD integration test against a real avahi-daemon: a binary of its own
# (pelora_avahi_tests), run only by scripts/test-avahi.sh inside private namespaces.
set (PELORA_AVAHI_TEST_SOURCES
    tests/dante/avahi/AvahiTestMain.cpp
    tests/dante/avahi/DtDnsAvahiDaemonTest.cpp
    tests/support/VSanitizerOptions.cpp
    tests/support/VTestEnvironment.cpp
    tests/support/VWaitBound.cpp
)
