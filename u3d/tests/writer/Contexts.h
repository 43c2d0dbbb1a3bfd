#pragma once

#include <cstdint>

namespace u3d::writer {

/// The adaptive contexts the writer codes with. Each one is a histogram of its own within a
/// block; fields that share a name here share the histogram, exactly as the reader expects.
enum class Context : std::uint8_t {
    ZeroRange,          // the split position at resolution 0 (a "static" range of 0)
    Shading,            // base mesh face shading id; point and line counts and shading ids
    FaceCount,          // new faces of a resolution update
    FaceShading,        // shading id of a new face
    FaceOrientation,
    ThirdPositionType,
    LocalThirdPosition,
    StayMove0,
    StayMove1,
    StayMove2,
    StayMove3,
    StayMove4,
    PositionSign,
    PositionX,
    PositionY,
    PositionZ,
    DiffuseCount,
    SpecularCount,
    TexCoordCount,
    NormalCount,
    NormalSign,
    NormalX,
    NormalY,
    NormalZ,
    NormalIndex,
    Count_
};

inline constexpr std::size_t kContextCount = static_cast<std::size_t>(Context::Count_);

/// The stay-or-move context for a prediction 0..4.
inline Context StayMoveContext(unsigned prediction)
{
    return static_cast<Context>(static_cast<unsigned>(Context::StayMove0) + prediction);
}

} // namespace u3d::writer
