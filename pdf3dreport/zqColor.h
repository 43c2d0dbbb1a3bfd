#pragma once

// An RGB colour of the report, components from 0 to 1. The fourth component
// exists for layout compatibility with the host's colour record; it is never read.
struct zqColor
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

/// A colour component libharu takes: within [0, 1], and 0 for one that is not
/// a number. The host's float noise (-0.0001, 1.00001) would otherwise make
/// libharu refuse the colour and, with it, the whole report.
inline float ClampColorComponent(float component)
{
    if (!(component >= 0.0f))
        return 0.0f;
    return component <= 1.0f ? component : 1.0f;
}
