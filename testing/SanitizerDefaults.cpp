// Built into every program and test of a sanitized build (QV_SANITIZE), so that the
// programs the tests start behave the same as the tests themselves, with no environment
// to set up. Options given in ASAN_OPTIONS / LSAN_OPTIONS / UBSAN_OPTIONS still win.

extern "C" {

// Full stacks for allocations: the toolkit is built without frame pointers, and only a
// full stack lets the suppression below name the one place it applies to.
const char* __asan_default_options()
{
    return "detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1:"
           "detect_stack_use_after_return=1:check_initialization_order=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Qt 5's offscreen platform plugin keeps its screen and cursor objects alive after
// QApplication is destroyed when no event was ever processed (pdf3dreport's early
// exits). Those objects belong to Qt's platform integration, not to this code.
const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
}

} // extern "C"
