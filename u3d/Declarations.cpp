#include "Declarations.h"

#include <cmath>

#include "BitReader.h"

namespace u3d {

namespace {

constexpr std::uint32_t kMaxTextureLayers = 8;

std::vector<ShadingDescription> ReadShadings(BitReader& in)
{
    const std::uint32_t count = in.U32();
    in.Require(count >= 1, "no shading description");
    // Each description takes at least 12 bytes.
    in.Require(count <= in.BytesLeft() / 12, "shading count beyond the block");
    std::vector<ShadingDescription> shadings(count);
    for (auto& shading : shadings) {
        shading.attributes = in.U32();
        shading.textureLayers = in.U32();
        in.Require(shading.textureLayers <= kMaxTextureLayers, "more than 8 texture layers");
        for (std::uint32_t layer = 0; layer < shading.textureLayers; ++layer) {
            const std::uint32_t dimension = in.U32();
            in.Require(dimension >= 1 && dimension <= 4, "texture coordinate dimension not 1 to 4");
        }
        in.U32(); // the id the shading had in its authoring tool
    }
    return shadings;
}

float ReadPositionScale(BitReader& in)
{
    const float scale = in.F32();
    in.Require(std::isfinite(scale), "position quantisation not finite");
    return scale;
}

} // namespace

ClodDeclaration ReadClodDeclaration(BitReader& in, std::string name, const ReadLimits& limits)
{
    ClodDeclaration d;
    d.name = std::move(name);
    in.U32(); // chain index
    d.attributes = in.U32();
    d.faceCount = in.U32();
    in.Require(d.faceCount <= limits.maxTriangles, "face count above the limit");
    d.positionCount = in.U32();
    in.Require(d.positionCount <= limits.maxPositions, "position count above the limit");
    in.U32(); // normal count: not a bound, the files hold more
    d.diffuseCount = in.U32();
    d.specularCount = in.U32();
    d.texCoordCount = in.U32();
    d.shadings = ReadShadings(in);
    d.minResolution = in.U32();
    d.maxResolution = in.U32();
    in.Require(d.minResolution <= d.maxResolution && d.maxResolution == d.positionCount,
               "resolution range does not match the position count");
    for (int i = 0; i < 3; ++i)
        in.U32(); // position, normal and texture coordinate quality
    d.positionScale = ReadPositionScale(in);
    // The other scales, the normal parameters and the skeleton do not shape the geometry.
    return d;
}

PointLineDeclaration ReadPointLineDeclaration(BitReader& in, std::string name, const ReadLimits& limits)
{
    PointLineDeclaration d;
    d.name = std::move(name);
    in.U32(); // chain index
    in.U32(); // reserved
    d.primitiveCount = in.U32();
    in.Require(d.primitiveCount <= limits.maxPointsAndLines, "point or line count above the limit");
    d.positionCount = in.U32();
    in.Require(d.positionCount <= limits.maxPositions, "position count above the limit");
    in.U32(); // normal count
    in.U32(); // diffuse colour count
    in.U32(); // specular colour count
    d.texCoordCount = in.U32();
    d.shadings = ReadShadings(in);
    for (int i = 0; i < 3; ++i)
        in.U32(); // qualities
    d.positionScale = ReadPositionScale(in);
    return d;
}

} // namespace u3d
