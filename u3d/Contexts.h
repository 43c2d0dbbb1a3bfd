#pragma once

#include <cstdint>

namespace u3d {

/// The adaptive histograms of a block. Fields that share a name here share one histogram
/// in the stream; the sharing is what the writer does, so the decoder must copy it.
enum class Context : std::uint8_t {
    ZeroRange, // a "static" range of 0, which the writer codes adaptively
    Shading,   // face shading id; the point and line count and shading id
    FaceCount,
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
    DiffuseSign,
    SpecularCount,
    SpecularSign,
    ColorR, // colour magnitudes, diffuse and specular alike
    ColorG,
    ColorB,
    ColorA,
    TexCoordCount,
    TexCoordSign,
    TexCoordU,
    TexCoordV,
    TexCoordS,
    TexCoordT,
    DiffuseKeepChange,
    DiffuseChangeType,
    DiffuseChangeNew,
    DiffuseChangeLocal,
    DiffuseChangeGlobal,
    SpecularKeepChange,
    SpecularChangeType,
    SpecularChangeNew,
    SpecularChangeLocal,
    SpecularChangeGlobal,
    TexCoordKeepChange,
    TexCoordChangeType,
    TexCoordChangeNew,
    TexCoordChangeLocal,
    TexCoordChangeGlobal,
    ColorDuplicate,
    ColorIndexType,
    ColorIndexLocal,
    ColorIndexGlobal,
    TexCoordDuplicate,
    TexCoordIndexType,
    TexCoordIndexLocal,
    TexCoordIndexGlobal,
    NormalCount,
    NormalSign, // also the colour signs of point and line sets
    NormalX,
    NormalY,
    NormalZ,
    NormalIndex,
    Count
};

} // namespace u3d
