// Files the test writer makes, read back by the reader: the scene read equals the scene
// written (positions within the quantisation step, the same triangles, points and lines,
// the same colours, one drawing per parent path, the view).

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WriterScenes.h"
#include "testing/RowName.h"
#include "u3d/Reader.h"

namespace {

using namespace u3d_writer_tests;
using Triangle = std::array<std::uint32_t, 3>;

// Encodes the scene with the test writer and parses the bytes back. A failed read is recorded as a
// non-fatal failure that carries the reader's error text. An empty Scene is then returned instead
// of dereferencing the missing result, so the caller's size checks fail with a readable message.
u3d::Scene ReadBack(const WriterScene& written)
{
    const std::vector<std::uint8_t> bytes = EncodeU3D(written);
    u3d::ReadResult result = u3d::ReadSceneFromMemory(bytes.data(), bytes.size());
    EXPECT_TRUE(result.Ok()) << result.error.Text();
    return result.Ok() ? std::move(*result.scene) : u3d::Scene{};
}

/// Triangles as a sorted list, each turned to start at its smallest corner (a reader may
/// start a face at any of its corners, never reverse it).
std::vector<Triangle> Canonical(std::vector<Triangle> triangles)
{
    // Rotating keeps the winding. {7, 5, 6} becomes {5, 6, 7}, while a reversed face {7, 6, 5}
    // becomes {5, 7, 6} and still differs, so a flipped face is caught.
    for (Triangle& t : triangles)
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    // Sorting makes the comparison ignore the order in which faces come back.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

void ExpectPositionsWithin(const std::vector<Vec3>& read, const std::vector<Vec3>& written, float step)
{
    // An ASSERT here only leaves this helper; the calling test carries on with its next check.
    ASSERT_EQ(read.size(), written.size());
    // The tolerance is half a quantisation step plus a small margin for float rounding. With step
    // 0, as for base meshes, only 1e-5 is allowed; for step 0.001 it is 0.00051 + 0.00001 =
    // 0.00052.
    const float tolerance = step * 0.51f + 1e-5f;
    for (std::size_t i = 0; i < read.size(); ++i) {
        ASSERT_NEAR(read[i].x, written[i].x, tolerance) << "position " << i;
        ASSERT_NEAR(read[i].y, written[i].y, tolerance) << "position " << i;
        ASSERT_NEAR(read[i].z, written[i].z, tolerance) << "position " << i;
    }
}

// Translation of a world matrix, read from elements 12, 13 and 14 of its array.
std::array<double, 3> Offset(const u3d::Matrix4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// ---- meshes --------------------------------------------------------------------------

/// Two triangles meeting at one corner, one triangle apart, and a position no face uses.
Mesh Bowtie()
{
    // Faces {0, 1, 2} and {0, 4, 3} share only position 0, face {7, 5, 6} uses positions 5 to 7
    // alone, and position 8 at (9, 9, 9) belongs to no face.
    return Mesh{"Bowtie",
                {{0, 0, 0}, {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {9, 9, 9}},
                {{0, 1, 2}, {0, 4, 3}, {7, 5, 6}}};
}

// One parameter row: a label for the test name, the mesh to write and the writer options for it.
struct MeshCase {
    const char* what;
    Mesh mesh;
    MeshOptions options;
};

// Lets googletest print a row by its label instead of its bytes.
void PrintTo(const MeshCase& row, std::ostream* os) { *os << row.what; }

// With at least 40000 triangles, a closed sphere has at least 40000 / 2 + 2 = 20002 positions
// (from V - E + F = 2 and E = 3F / 2), which is beyond 0x3FFF as the last two rows need.
const MeshCase kMeshes[] = {
    {"base sphere", Sphere(500, 5), {MeshEncoding::Base, 1, false, 0}},
    {"base sphere with normals", Sphere(500, 5), {MeshEncoding::Base, 1, true, 0}},
    {"progressive sphere", Sphere(500, 5), {MeshEncoding::Progressive, 1, false, 0.001f}},
    {"progressive sphere over three blocks with normals", Sphere(500, 5), {MeshEncoding::Progressive, 3, true, 0.001f}},
    {"progressive faces apart and an unused position", Bowtie(), {MeshEncoding::Progressive, 2, true, 0.01f}},
    // Past 0x3FFF positions, position indices and split positions are written plainly.
    {"base sphere past the largest static range", Sphere(40000, 100), {MeshEncoding::Base, 1, false, 0}},
    {"progressive sphere past the largest static range", Sphere(40000, 100), {MeshEncoding::Progressive, 1, false, 0}},
};

class MeshRoundTrip : public testing::TestWithParam<MeshCase> {};

// Writes one mesh drawn by one model node under the world, then checks the mesh, the single
// instance, its colour and its world matrix.
TEST_P(MeshRoundTrip, ReadsBackTheMeshAndItsColour)
{
    const MeshCase& row = GetParam();
    WriterScene written;
    written.meshes.push_back(MeshResource{row.mesh, row.options});
    // The model hangs under the world through an empty ParentLink and carries a colour that the
    // instance must report back unchanged.
    written.models.push_back(ModelNode{"Model", {ParentLink{}}, row.mesh.name, Rgb{0.25f, 0.5f, 0.75f}});
    const u3d::Scene read = ReadBack(written);

    ASSERT_EQ(read.meshes.size(), 1u);
    const Mesh& mesh = read.meshes[0];
    EXPECT_EQ(mesh.name, row.mesh.name);
    // A base mesh must come back with the same positions and triangles in the same order.
    // Progressive rows allow quantised positions and faces that are reordered or rotated.
    if (row.options.encoding == MeshEncoding::Base) {
        ExpectPositionsWithin(mesh.positions, row.mesh.positions, 0);
        EXPECT_EQ(mesh.triangles, row.mesh.triangles);
    } else {
        // A zero step in the options means the writer picked its own, so the expected step is
        // recomputed with DefaultPositionStep over the same positions.
        const float step = row.options.positionStep > 0 ? row.options.positionStep
                                                        : DefaultPositionStep(row.mesh.positions);
        ExpectPositionsWithin(mesh.positions, row.mesh.positions, step);
        EXPECT_EQ(Canonical(mesh.triangles), Canonical(row.mesh.triangles));
    }
    // One model node with a single parent link gives exactly one instance.
    ASSERT_EQ(read.instances.size(), 1u);
    const u3d::Instance& drawn = read.instances[0];
    EXPECT_EQ(drawn.kind, u3d::GeometryKind::Mesh);
    EXPECT_EQ(drawn.node, "Model");
    ASSERT_TRUE(drawn.diffuse.has_value());
    EXPECT_FLOAT_EQ(drawn.diffuse->r, 0.25f);
    EXPECT_FLOAT_EQ(drawn.diffuse->g, 0.5f);
    EXPECT_FLOAT_EQ(drawn.diffuse->b, 0.75f);
    // The empty parent link gives a world matrix equal to a default-constructed Matrix4.
    EXPECT_EQ(drawn.world.m, u3d::Matrix4{}.m);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshRoundTrip, testing::ValuesIn(kMeshes), qv_testing::RowName{});

// ---- point sets, line sets, the node graph -------------------------------------------

std::vector<std::array<std::uint32_t, 2>> Normalised(std::vector<std::array<std::uint32_t, 2>> lines)
{
    // Each line is stored with its smaller index first, then all lines are sorted, since the
    // reader may swap ends and reorder lines. Outline's {2, 1} and {3, 0} become {1, 2} and {0,
    // 3}.
    for (auto& line : lines)
        if (line[0] > line[1])
            std::swap(line[0], line[1]);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Uses the combined scene, so the point and line sets are read from the same file as the meshes
// and nodes.
TEST(RoundTrip, PointAndLineSetsKeepTheirPositionsPointsAndLines)
{
    const WriterScene written = EverythingScene();
    const u3d::Scene read = ReadBack(written);

    ASSERT_EQ(read.pointSets.size(), 1u);
    const PointSet grid = Grid();
    EXPECT_EQ(read.pointSets[0].name, grid.name);
    ExpectPositionsWithin(read.pointSets[0].positions, grid.positions, DefaultPositionStep(grid.positions));
    // Points are compared as sorted lists because Grid writes them from 8 down to 0 and only the
    // set of indices must survive; positions, checked above, keep their order.
    std::vector<std::uint32_t> points = read.pointSets[0].points;
    std::vector<std::uint32_t> expectedPoints = grid.points;
    std::sort(points.begin(), points.end());
    std::sort(expectedPoints.begin(), expectedPoints.end());
    EXPECT_EQ(points, expectedPoints);

    ASSERT_EQ(read.lineSets.size(), 1u);
    const LineSet outline = Outline();
    EXPECT_EQ(read.lineSets[0].name, outline.name);
    ExpectPositionsWithin(read.lineSets[0].positions, outline.positions, DefaultPositionStep(outline.positions));
    EXPECT_EQ(Normalised(read.lineSets[0].lines), Normalised(outline.lines));
}

// One instance in comparable form: node, geometry kind, resource name, world translation and
// optional colour.
struct Drawing {
    std::string node;
    u3d::GeometryKind kind;
    std::string resource;
    std::array<double, 3> offset;
    std::optional<std::array<float, 3>> colour;
    // Ordering uses only node and offset, which differ for every expected drawing, so sorting both
    // lists lines up matching drawings; equality still compares every field.
    bool operator<(const Drawing& o) const
    {
        return std::tie(node, offset) < std::tie(o.node, o.offset);
    }
    bool operator==(const Drawing& o) const = default;
};

// Gives EXPECT_EQ a readable form of each drawing when the lists differ.
std::ostream& operator<<(std::ostream& os, const Drawing& d)
{
    os << d.node << " (" << d.resource << ") at " << d.offset[0] << ", " << d.offset[1] << ", " << d.offset[2];
    if (d.colour)
        os << " in " << (*d.colour)[0] << ", " << (*d.colour)[1] << ", " << (*d.colour)[2];
    return os;
}

TEST(RoundTrip, ANodeWithSeveralParentsIsDrawnOncePerPath)
{
    const u3d::Scene read = ReadBack(EverythingScene());
    std::vector<Drawing> drawings;
    // Resources are resolved through at(), so an instance whose resource index is out of range
    // throws and fails the test.
    for (const u3d::Instance& i : read.instances) {
        std::string resource;
        switch (i.kind) {
        case u3d::GeometryKind::Mesh: resource = read.meshes.at(i.resource).name; break;
        case u3d::GeometryKind::PointSet: resource = read.pointSets.at(i.resource).name; break;
        case u3d::GeometryKind::LineSet: resource = read.lineSets.at(i.resource).name; break;
        }
        std::optional<std::array<float, 3>> colour;
        if (i.diffuse)
            colour = std::array<float, 3>{i.diffuse->r, i.diffuse->g, i.diffuse->b};
        drawings.push_back(Drawing{i.node, i.kind, resource, Offset(i.world), colour});
    }
    // Sorting makes the check independent of the order in which the reader emits instances.
    std::sort(drawings.begin(), drawings.end());
    using K = u3d::GeometryKind;
    // Ball sits in Pair, which sits in Left (at -10, 0, 0, then 0, 5, 0 more) and in the world
    // (at 10, 0, 0); Outline sits in Left.
    const std::vector<Drawing> expected = {
        {"Ball", K::Mesh, "Ball", {-10, 5, 0}, std::array<float, 3>{0.8f, 0.2f, 0.1f}},
        {"Ball", K::Mesh, "Ball", {10, 0, 0}, std::array<float, 3>{0.8f, 0.2f, 0.1f}},
        {"Bead", K::Mesh, "Bead", {0, 0, 0}, std::nullopt},
        {"Grid", K::PointSet, "Grid", {0, 0, 0}, std::array<float, 3>{0, 0, 1}},
        {"Outline", K::LineSet, "Outline", {-10, 0, 0}, std::array<float, 3>{0, 1, 0}},
    };
    // Five drawings: the groups Left and Pair draw nothing, and Bead, written without a colour,
    // comes back with none.
    EXPECT_EQ(drawings, expected);
}

// ---- the view --------------------------------------------------------------------------

struct ViewCase {
    const char* what;
    ViewNode view;
};

void PrintTo(const ViewCase& row, std::ostream* os) { *os << row.what; }

// Only the size field that matches the projection is checked (field of view for perspective,
// height for orthographic), so the other is left at 0.
const ViewCase kViews[] = {
    {"perspective at the world origin", ViewNode{"Camera", {ParentLink{}}, u3d::View::Projection::Perspective, 34.5, 0, 2, 500}},
    {"orthographic under a moved group",
     ViewNode{"Top", {ParentLink{"Left", Translation(0, 0, 100)}}, u3d::View::Projection::Orthographic, 0, 80, 1, 300}},
};

class ViewRoundTrip : public testing::TestWithParam<ViewCase> {};

// Starts from the combined scene so that the group Left exists as a parent, then replaces that
// scene's view.
TEST_P(ViewRoundTrip, ReadsBackTheCamera)
{
    WriterScene written = EverythingScene();
    written.view = GetParam().view;
    const u3d::Scene read = ReadBack(written);
    ASSERT_TRUE(read.view.has_value());
    const ViewNode& view = GetParam().view;
    EXPECT_EQ(read.view->node, view.name);
    EXPECT_EQ(read.view->projection, view.projection);
    if (view.projection == u3d::View::Projection::Perspective)
        EXPECT_FLOAT_EQ(static_cast<float>(read.view->fieldOfViewDegrees), static_cast<float>(view.fieldOfViewDegrees));
    else
        EXPECT_FLOAT_EQ(static_cast<float>(read.view->orthographicHeight), static_cast<float>(view.orthographicHeight));
    EXPECT_FLOAT_EQ(static_cast<float>(read.view->nearClip), static_cast<float>(view.nearClip));
    EXPECT_FLOAT_EQ(static_cast<float>(read.view->farClip), static_cast<float>(view.farClip));
    // Left is at (-10, 0, 0) in the world.
    const std::array<double, 3> expected =
        view.parents[0].parent == "Left" ? std::array<double, 3>{-10, 0, 100} : std::array<double, 3>{0, 0, 0};
    // Exact double comparison, since these translations are whole numbers.
    EXPECT_EQ(Offset(read.view->world), expected);
}

INSTANTIATE_TEST_SUITE_P(Views, ViewRoundTrip, testing::ValuesIn(kViews), qv_testing::RowName{});

} // namespace

namespace {

// Label large: spheres of two million triangles (the sanitized build: 200,000), as one base
// mesh and as progressive updates over several blocks, read back whole.
TEST(RoundTrip, LargeSpheres)
{
    // U3D_LARGE_TRIANGLES comes from the build, which sets the size named in the leading comment.
    const Mesh sphere = Sphere(U3D_LARGE_TRIANGLES, 50);
    for (const MeshOptions& options : {MeshOptions{MeshEncoding::Base, 1, false, 0},
                                       MeshOptions{MeshEncoding::Progressive, 4, false, 0}}) {
        // Labels failures with the encoding being tried, since both runs share one test.
        SCOPED_TRACE(options.encoding == MeshEncoding::Base ? "base mesh" : "progressive");
        WriterScene written;
        written.meshes.push_back(MeshResource{sphere, options});
        written.models.push_back(ModelNode{"Model", {ParentLink{}}, sphere.name, std::nullopt});
        const u3d::Scene read = ReadBack(written);
        ASSERT_EQ(read.meshes.size(), 1u);
        // Canonical is applied for both encodings, so even the base mesh may come back with faces
        // reordered or rotated.
        EXPECT_EQ(Canonical(read.meshes[0].triangles), Canonical(sphere.triangles));
        // Step 0 demands exact positions for the base mesh. The progressive run uses the default
        // step, because its options give none.
        ExpectPositionsWithin(read.meshes[0].positions, sphere.positions,
                              options.encoding == MeshEncoding::Base ? 0 : DefaultPositionStep(sphere.positions));
    }
}

} // namespace
