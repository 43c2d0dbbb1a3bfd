#pragma once

#include <cstdint>
#include <string>

#include "u3d/Scene.h"

namespace u3d::writer {

/// A closed UV sphere centred on the origin, outward-facing, with at least `triangles`
/// triangles (2 × segments × rings, segments about twice the rings): a pole, the rings from
/// north to south, the other pole.
Mesh Sphere(std::uint64_t triangles, float radius = 1, std::string name = "Sphere");

} // namespace u3d::writer
