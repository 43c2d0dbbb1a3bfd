/*
 * Builds a UV sphere mesh from a north pole, rings of evenly spaced segments and a south pole,
 * then joins them with a triangle fan at each pole and two triangles per quad between neighbouring
 * rings.
 */
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace u3d::writer {

Mesh Sphere(std::uint64_t triangles, float radius, std::string name)
{
    // 2 * segments * rings >= triangles with segments = 2 * rings, at least 3 and 1.
    const auto rings = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(triangles) / 4))));
    // For example, 1000 requested triangles give rings = ceil(sqrt(250)) = 16 and segments = (1000
    // + 31) / 32 = 32, that is 1024 triangles and 514 positions. A request of 1 gives 1 ring and 3
    // segments, so 6 triangles.
    const std::uint64_t segments =
        std::max<std::uint64_t>(3, (triangles + 2 * rings - 1) / (2 * rings));

    Mesh mesh;
    mesh.name = std::move(name);
    mesh.positions.reserve(rings * segments + 2);
    mesh.triangles.reserve(2 * segments * rings);
    mesh.positions.push_back(Vec3{0, 0, radius});
    for (std::uint64_t k = 1; k <= rings; ++k) {
        // Dividing by rings + 1 keeps every ring strictly between the two poles, because k runs
        // from 1 to rings.
        const double theta = std::numbers::pi * static_cast<double>(k) / static_cast<double>(rings + 1);
        for (std::uint64_t j = 0; j < segments; ++j) {
            const double phi = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(segments);
            mesh.positions.push_back(Vec3{static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                                          static_cast<float>(radius * std::sin(theta) * std::sin(phi)),
                                          static_cast<float>(radius * std::cos(theta))});
        }
    }
    mesh.positions.push_back(Vec3{0, 0, -radius});

    // Ring numbers start at 1, and the +1 skips the north pole at index 0. segment % segments
    // wraps j + 1 = segments back to 0 and so closes the ring.
    const auto at = [&](std::uint64_t ring, std::uint64_t segment) {
        return static_cast<std::uint32_t>(1 + (ring - 1) * segments + segment % segments);
    };
    const auto south = static_cast<std::uint32_t>(mesh.positions.size() - 1);
    for (std::uint64_t j = 0; j < segments; ++j)
        mesh.triangles.push_back({0, at(1, j), at(1, j + 1)});
    for (std::uint64_t k = 1; k < rings; ++k)
        for (std::uint64_t j = 0; j < segments; ++j) {
            mesh.triangles.push_back({at(k, j), at(k + 1, j), at(k + 1, j + 1)});
            mesh.triangles.push_back({at(k, j), at(k + 1, j + 1), at(k, j + 1)});
        }
    // This fan lists the ring's corners in the opposite order to the north fan, so both fans keep
    // the same winding when seen from outside.
    for (std::uint64_t j = 0; j < segments; ++j)
        mesh.triangles.push_back({south, at(rings, j + 1), at(rings, j)});
    return mesh;
}

} // namespace u3d::writer
