// Sanitizer settings compiled into the test and fuzz binaries, so that the suite
// behaves the same under ctest, under test discovery and when run by hand. They only
// take effect in a sanitizer build (PELORA_SANITIZE or PELORA_FUZZ); elsewhere no
// runtime asks for them.
//
// Suppressions are for third-party code only; each carries its reason.

extern "C"
{
    const char* __asan_default_options()
    {
        // Stop at the first report; leaks are checked at exit.
        return "halt_on_error=1:detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=0";
    }

    const char* __ubsan_default_options()
    {
        return "halt_on_error=1:print_stacktrace=1";
    }

    const char* __lsan_default_suppressions()
    {
        // fontconfig keeps its loaded patterns for the whole run and reaches them
        // through offsets from its own blocks, which the leak checker cannot follow.
        return "leak:libfontconfig.so\n";
    }
}
