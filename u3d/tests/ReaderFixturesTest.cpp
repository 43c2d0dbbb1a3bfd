// The four sample files read into scenes: resources, instances, world bounding boxes,
// colours and cameras as the format notes give them, and meshes closed and consistently
// oriented.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Reader.h"
#include "RowName.h"

namespace {

using u3d::Scene;
using u3d::Vec3;

std::string DataFile(const std::string& name)
{
    // Joins the test data directory given by the U3D_TEST_DATA macro with the file name, e.g.
    // "box.u3d" becomes "<data dir>/box.u3d".
    return std::string(U3D_TEST_DATA) + "/" + name;
}

Vec3 Transform(const u3d::Matrix4& m, const Vec3& p)
{
    const auto& a = m.m;
    // Reads m.m as column-major with the translation in elements 12 to 14, and drops the fourth
    // row, so no perspective divide is applied; each coordinate is cast back to float.
    return {static_cast<float>(a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12]),
            static_cast<float>(a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13]),
            static_cast<float>(a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14])};
}

struct Box {
    // The extreme start values are replaced by the first point seen; a scene with no triangles
    // returns min above max.
    std::array<double, 3> min{1e300, 1e300, 1e300};
    std::array<double, 3> max{-1e300, -1e300, -1e300};
};

/// World triangles and their bounding box over all instances.
std::pair<std::size_t, Box> WorldTriangles(const Scene& scene)
{
    std::size_t count = 0;
    Box box;
    for (const auto& instance : scene.instances) {
        // at() throws if an instance names a mesh index that does not exist, which fails the test
        // instead of reading out of range.
        const auto& mesh = scene.meshes.at(instance.resource);
        // A mesh shared by several instances counts once per instance, e.g. the subgraph file's 12
        // faces times 15 instances gives 180.
        count += mesh.triangles.size();
        for (const auto& t : mesh.triangles)
            for (const auto i : t) {
                const Vec3 w = Transform(instance.world, mesh.positions.at(i));
                const double c[3] = {w.x, w.y, w.z};
                for (std::size_t k = 0; k < 3; ++k) {
                    box.min[k] = std::min(box.min[k], c[k]);
                    box.max[k] = std::max(box.max[k], c[k]);
                }
            }
    }
    return {count, box};
}

/// Every directed edge once (so each edge joins two faces that agree on their order),
/// Euler characteristic 2, and outward facing (positive signed volume).
void ExpectClosedAndOutward(const u3d::Mesh& mesh)
{
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    double volume = 0;
    for (const auto& t : mesh.triangles) {
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(edges.insert({t[k], t[(k + 1) % 3]}).second) << "edge used twice in one direction";
        const Vec3& a = mesh.positions[t[0]];
        const Vec3& b = mesh.positions[t[1]];
        const Vec3& c = mesh.positions[t[2]];
        // Adds a·(b×c)/6, the signed volume of the tetrahedron from the origin to the triangle;
        // the sum is the enclosed volume and is positive when faces wind counterclockwise seen
        // from outside. Widening to double limits float rounding.
        volume += (double{a.x} * (double{b.y} * c.z - double{b.z} * c.y) - double{a.y} * (double{b.x} * c.z - double{b.z} * c.x) +
                   double{a.z} * (double{b.x} * c.y - double{b.y} * c.x)) / 6;
    }
    for (const auto& [from, to] : edges)
        EXPECT_TRUE(edges.count({to, from})) << "edge " << from << "-" << to << " has no twin";
    // Counts all positions, so an unused vertex would break the Euler check.
    const auto v = static_cast<long>(mesh.positions.size());
    const auto e = static_cast<long>(edges.size() / 2);
    const auto f = static_cast<long>(mesh.triangles.size());
    // Closed genus-0 surfaces give 2, e.g. the box 8 − 18 + 12 and the sphere 482 − 1440 + 960.
    EXPECT_EQ(v - e + f, 2);
    EXPECT_GT(volume, 0);
}

struct Row {
    const char* what;
    const char* file;
    const char* mesh;
    std::size_t positions;
    std::size_t faces;
    std::size_t instances;
    std::size_t worldTriangles;
    std::array<double, 3> min;
    std::array<double, 3> max;
    std::array<float, 3> diffuse; // of the first instance
    const char* viewNode;
    // Compared against the translation column of the view's world matrix, i.e. the camera
    // position.
    std::array<double, 3> viewAt;
    double fieldOfView;
};

// Each row drives one instantiation of the test below; worldTriangles is faces times instances in
// every row.
const Row kRows[] = {
    {"box", "box.u3d", "Box01", 8, 12, 1, 12, {-23.734, -83.400, 0.000}, {17.061, -42.605, 40.739},
     {0.878f, 0.561f, 0.341f}, "DefaultView", {0, -241.481, 64.705}, 34.516},
    {"subgraph", "GetSubgraphBound.u3d", "LightBoxModel", 8, 12, 15, 180, {-166.691, -112.028, 0.000},
     {120.018, 120.018, 49.981}, {0.561f, 1.0f, 0.878f}, "DefaultView", {0, -241.481, 64.705}, 34.516},
    {"sphere", "sphere_shading.u3d", "RESOURCE_0", 482, 960, 1, 960, {-28.240, -28.240, -28.240},
     {28.240, 28.240, 28.240}, {0.588f, 0.902f, 0.604f}, "Camera02", {0.070, -0.839, 514.953}, 10.785},
    {"shading", "shading.u3d", "BoxModel", 8, 12, 1, 12, {-23.337, -83.003, 0.000}, {16.663, -43.003, 40.000},
     {0.878f, 0.561f, 0.341f}, "DefaultView", {0, -241.481, 64.705}, 34.516},
};

class Fixture : public testing::TestWithParam<Row> {};

TEST_P(Fixture, ReadsTheNotedResults)
{
    const Row& row = GetParam();
    const u3d::ReadResult result = u3d::ReadScene(DataFile(row.file));
    // Asserting stops the test here, so result.scene is never dereferenced after a failed read.
    ASSERT_TRUE(result.Ok()) << result.error.Text();
    const Scene& scene = *result.scene;
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.meshes[0].name, row.mesh);
    EXPECT_EQ(scene.meshes[0].positions.size(), row.positions);
    EXPECT_EQ(scene.meshes[0].triangles.size(), row.faces);
    EXPECT_TRUE(scene.pointSets.empty() && scene.lineSets.empty());
    EXPECT_EQ(scene.instances.size(), row.instances);
    ExpectClosedAndOutward(scene.meshes[0]);

    const auto [triangles, box] = WorldTriangles(scene);
    EXPECT_EQ(triangles, row.worldTriangles);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.min[k], row.min[k], 0.001) << "axis " << k;
        EXPECT_NEAR(box.max[k], row.max[k], 0.001) << "axis " << k;
    }

    // Only the first instance's colour is checked here; the subgraph test checks every node.
    ASSERT_TRUE(scene.instances[0].diffuse.has_value());
    EXPECT_NEAR(scene.instances[0].diffuse->r, row.diffuse[0], 0.001);
    EXPECT_NEAR(scene.instances[0].diffuse->g, row.diffuse[1], 0.001);
    EXPECT_NEAR(scene.instances[0].diffuse->b, row.diffuse[2], 0.001);

    ASSERT_TRUE(scene.view.has_value());
    EXPECT_EQ(scene.view->node, row.viewNode);
    EXPECT_EQ(scene.view->projection, u3d::View::Projection::Perspective);
    EXPECT_NEAR(scene.view->fieldOfViewDegrees, row.fieldOfView, 0.001);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(scene.view->world.m[12 + k], row.viewAt[k], 0.001);
}

// Runs ReadsTheNotedResults once per row of kRows, using RowName to name each case.
INSTANTIATE_TEST_SUITE_P(U3d, Fixture, testing::ValuesIn(kRows), qv_testing::RowName{});

} // namespace

namespace {

TEST(SubgraphFile, EachModelNodeIsDrawnOncePerPathInItsOwnColour)
{
    const u3d::ReadResult result = u3d::ReadScene(DataFile("GetSubgraphBound.u3d"));
    ASSERT_TRUE(result.Ok()) << result.error.Text();
    std::map<std::string, std::size_t> drawings;
    // A set per node collapses repeated colours, so one entry means every path drew the node
    // alike.
    std::map<std::string, std::set<std::array<float, 3>>> colours;
    for (const auto& instance : result.scene->instances) {
        ++drawings[instance.node];
        ASSERT_TRUE(instance.diffuse.has_value());
        colours[instance.node].insert({instance.diffuse->r, instance.diffuse->g, instance.diffuse->b});
    }
    // The counts sum to 15, matching the instance count in the subgraph row.
    EXPECT_EQ(drawings, (std::map<std::string, std::size_t>{{"Box00", 3}, {"Box01", 1}, {"Box02", 1}, {"Box03", 5}, {"Box04", 5}}));
    // Materials in 8-bit steps; Box000's green of 1.341 is clamped to 1.
    const std::array<float, 3> box000{143 / 255.0f, 1, 224 / 255.0f};
    const std::map<std::string, std::array<float, 3>> expected = {
        {"Box00", box000},
        {"Box01", {224 / 255.0f, 143 / 255.0f, 87 / 255.0f}},
        {"Box02", {224 / 255.0f, 87 / 255.0f, 143 / 255.0f}},
        {"Box03", {143 / 255.0f, 87 / 255.0f, 224 / 255.0f}},
        {"Box04", box000},
    };
    // Set size 1 relies on exact float equality between instances of the same node.
    for (const auto& [node, set] : colours) {
        ASSERT_EQ(set.size(), 1u) << node;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR((*set.begin())[k], expected.at(node)[k], 0.001) << node;
    }
}

} // namespace
