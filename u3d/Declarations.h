#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Reader.h"

namespace u3d {

class BitReader;

/// Which attributes the faces (points, lines) of one shading id carry at their corners.
struct ShadingDescription {
    std::uint32_t attributes = 0; // bit 0 diffuse colours, bit 1 specular colours
    std::uint32_t textureLayers = 0;
    bool Diffuse() const { return (attributes & 1) != 0; }
    bool Specular() const { return (attributes & 2) != 0; }
};

/// The fixed properties of a CLOD mesh resource.
struct ClodDeclaration {
    std::string name;
    std::uint32_t attributes = 0; // bit 0: no normals are sent
    std::uint32_t faceCount = 0;
    std::uint32_t positionCount = 0;
    std::uint32_t diffuseCount = 0;
    std::uint32_t specularCount = 0;
    std::uint32_t texCoordCount = 0;
    std::vector<ShadingDescription> shadings;
    std::uint32_t minResolution = 0;
    std::uint32_t maxResolution = 0;
    float positionScale = 0; // inverse quantisation of position differences
    bool ExcludesNormals() const { return (attributes & 1) != 0; }
};

/// The fixed properties of a point set or line set resource.
struct PointLineDeclaration {
    std::string name;
    std::uint32_t primitiveCount = 0; // points or lines
    std::uint32_t positionCount = 0;
    std::uint32_t texCoordCount = 0;
    std::vector<ShadingDescription> shadings;
    float positionScale = 0;
};

/// Each reads the fields after the name (which the caller has read).
ClodDeclaration ReadClodDeclaration(BitReader& in, std::string name, const ReadLimits& limits);
PointLineDeclaration ReadPointLineDeclaration(BitReader& in, std::string name, const ReadLimits& limits);

} // namespace u3d
