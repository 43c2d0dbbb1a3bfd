// The generated sphere is a closed, outward-facing surface of at least the triangles asked
// for, with every position on the sphere.

#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

#include "Shapes.h"

namespace {

class SphereShape : public testing::TestWithParam<std::uint64_t> {};

TEST_P(SphereShape, IsClosedOutwardAndOnTheSphere)
{
    const float radius = 3;
    const u3d::Mesh sphere = u3d::writer::Sphere(GetParam(), radius);
    EXPECT_GE(sphere.triangles.size(), GetParam());

    // Closed and consistently oriented: each directed edge once, its reverse once.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    double volume = 0;
    for (const auto& t : sphere.triangles) {
        for (int i = 0; i < 3; ++i)
            ++edges[{t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>((i + 1) % 3)]}];
        const u3d::Vec3& a = sphere.positions[t[0]];
        const u3d::Vec3& b = sphere.positions[t[1]];
        const u3d::Vec3& c = sphere.positions[t[2]];
        volume += (double{a.x} * (double{b.y} * c.z - double{b.z} * c.y) - double{a.y} * (double{b.x} * c.z - double{b.z} * c.x) +
                   double{a.z} * (double{b.x} * c.y - double{b.y} * c.x)) / 6;
    }
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << edge.first << " -> " << edge.second;
        ASSERT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << " -> " << edge.second;
    }
    const auto v = static_cast<long long>(sphere.positions.size());
    const auto e = static_cast<long long>(edges.size() / 2);
    const auto f = static_cast<long long>(sphere.triangles.size());
    EXPECT_EQ(v - e + f, 2);
    // cppcheck-suppress knownConditionTrueFalse ; the loop above sums the volume
    EXPECT_GT(volume, 0) << "faces point outwards";
    EXPECT_LT(volume, 4.0 / 3.0 * std::numbers::pi * radius * radius * radius);
    for (const u3d::Vec3& p : sphere.positions)
        ASSERT_NEAR(std::sqrt(double{p.x} * p.x + double{p.y} * p.y + double{p.z} * p.z), radius, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SphereShape, testing::Values(1u, 7u, 500u, 40001u));

} // namespace
