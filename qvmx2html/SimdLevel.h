#pragma once

/// The vector instructions the encoders may use, from none to the widest; each level
/// includes the ones before it.
enum class SimdLevel {
    Plain,      ///< portable code only
    Avx2,       ///< AVX2 with BMI1
    Avx512Vbmi, ///< AVX-512 F, BW and VBMI
};

/// The highest level this processor (and the system, for the wider registers) offers,
/// found on first use.
SimdLevel simdLevel();

/// A name for reports and test output: "plain", "avx2", "avx512vbmi".
const char* simdLevelName(SimdLevel level);
