#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "ArithmeticEncoder.h"
#include "u3d/Scene.h"

namespace u3d::writer {

/// Writes a position as sign bits and magnitudes of its difference to a predicted position,
/// in steps of `step`, and returns the position the reader rebuilds from them (its float
/// arithmetic, so that the next prediction is the reader's).
inline Vec3 WritePositionDelta(ArithmeticEncoder& out, const Vec3& predicted, const Vec3& target, float step)
{
    const float from[3] = {predicted.x, predicted.y, predicted.z};
    const float to[3] = {target.x, target.y, target.z};
    std::uint32_t magnitude[3] = {};
    unsigned signs = 0;
    float rebuilt[3] = {};
    for (int i = 0; i < 3; ++i) {
        const double steps = std::round(std::abs(double{to[i]} - double{from[i]}) / double{step});
        if (!(steps <= double{std::numeric_limits<std::uint32_t>::max()}))
            throw std::invalid_argument("position too far from its prediction for the quantisation step");
        magnitude[i] = static_cast<std::uint32_t>(steps);
        const bool negative = magnitude[i] != 0 && to[i] < from[i];
        if (negative)
            signs |= 1u << i;
        const float d = static_cast<float>(magnitude[i]) * step;
        rebuilt[i] = from[i] + (negative ? -d : d);
    }
    out.CodedU8(Context::PositionSign, static_cast<std::uint8_t>(signs));
    out.CodedU32(Context::PositionX, magnitude[0]);
    out.CodedU32(Context::PositionY, magnitude[1]);
    out.CodedU32(Context::PositionZ, magnitude[2]);
    return Vec3{rebuilt[0], rebuilt[1], rebuilt[2]};
}

} // namespace u3d::writer
