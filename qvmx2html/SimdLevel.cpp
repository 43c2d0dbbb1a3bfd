/*
 * Finds the widest vector level the processor reports, once per process, and gives each level a
 * fixed name for output.
 */
#include "SimdLevel.h"

namespace {

SimdLevel detect()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return SimdLevel::Avx512Vbmi;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
        return SimdLevel::Avx2;
#endif
    return SimdLevel::Plain;
}

} // namespace

SimdLevel simdLevel()
{
    // As a function-local static, detect runs once on the first call, and later calls return the
    // stored level.
    static const SimdLevel level = detect();
    return level;
}

const char* simdLevelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Avx512Vbmi:
        return "avx512vbmi";
    case SimdLevel::Avx2:
        return "avx2";
    case SimdLevel::Plain:
        break;
    }
    return "plain";
}
