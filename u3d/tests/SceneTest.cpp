// Scenes from small uncompressed files laid out field by field: point and line sets, a
// mesh given as its base mesh, node graphs with several parents, colours from shaders and
// materials, the file's view.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlainFile.h"
#include "Reader.h"

namespace {

using namespace u3d_test;

// Identity transform built as a translation by zero.
const Matrix kIdentity = Translation(0, 0, 0);

// Parses a hand-built file. On failure the reader's error text is logged and an empty Scene is
// returned, so the following size checks fail with a message.
u3d::Scene Read(const std::string& file)
{
    u3d::ReadResult result = u3d::ReadSceneFromMemory(file.data(), file.size());
    EXPECT_TRUE(result.Ok()) << result.error.Text();
    return result.Ok() ? std::move(*result.scene) : u3d::Scene{};
}

// Turns positions into arrays so EXPECT_EQ can compare whole lists and print them on failure; the
// comparison stays exact.
std::vector<std::array<float, 3>> Coordinates(const std::vector<u3d::Vec3>& positions)
{
    std::vector<std::array<float, 3>> c;
    for (const auto& p : positions)
        c.push_back({p.x, p.y, p.z});
    return c;
}

// Translation part of a world matrix, taken from elements 12 to 14.
std::array<double, 3> Offset(const u3d::Matrix4& m)
{
    return {m.m[12], m.m[13], m.m[14]};
}

// A 3 x 3 grid of points, each position a step from an earlier one.
const std::vector<Step> kGrid = {
    {0, {0, 0, 0}}, {0, {10, 0, 0}}, {1, {10, 0, 0}}, {0, {0, 10, 0}}, {3, {10, 0, 0}},
    {4, {10, 0, 0}}, {3, {0, 10, 0}}, {6, {10, 0, 0}}, {7, {10, 0, 0}},
};

// Each Step names an earlier position and an offset from it. Step 2 is {1, {10, 0, 0}}, so
// position 1 at (10, 0, 0) gives (20, 0, 0); step 4 adds (10, 0, 0) to position 3 at (0, 10, 0),
// giving (10, 10, 0). The 0 after the continuation's name is the index of its first step.
TEST(PlainScene, PointSetPositionsAreStepsFromTheirSplit)
{
    const u3d::Scene scene = Read(File({Chain("Grid", 1, {PointSetDeclaration("Grid", 9, 9)}),
                                        Chain("GridNode", 0, {ModelNode("GridNode", {{"", kIdentity}}, "Grid")}),
                                        PointSetContinuation("Grid", 0, kGrid)}));
    ASSERT_EQ(scene.pointSets.size(), 1u);
    const auto& set = scene.pointSets[0];
    EXPECT_EQ(set.name, "Grid");
    EXPECT_EQ(Coordinates(set.positions), (std::vector<std::array<float, 3>>{
                                              {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {0, 10, 0}, {10, 10, 0},
                                              {20, 10, 0}, {0, 20, 0}, {10, 20, 0}, {20, 20, 0}}));
    EXPECT_EQ(set.points, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(scene.instances[0].kind, u3d::GeometryKind::PointSet);
    // No shading modifier is given, so the instance carries no colour.
    EXPECT_FALSE(scene.instances[0].diffuse.has_value());
}

// Splits the nine steps into four inside the declaration's chain and five in a separate block that
// starts at index 4.
TEST(PlainScene, PointSetMaySpreadOverSeveralContinuationsInItsChain)
{
    const std::vector<Step> first(kGrid.begin(), kGrid.begin() + 4);
    const std::vector<Step> rest(kGrid.begin() + 4, kGrid.end());
    const u3d::Scene scene = Read(File({Chain("Grid", 1,
                                              {PointSetDeclaration("Grid", 9, 9), PointSetContinuation("Grid", 0, first)}),
                                        PointSetContinuation("Grid", 4, rest)}));
    ASSERT_EQ(scene.pointSets.size(), 1u);
    EXPECT_EQ(scene.pointSets[0].points.size(), 9u);
    // Position 8 steps from 7, which steps from 6 and then from 3, a position from the first
    // block. The chain runs (0, 10, 0), (0, 20, 0), (10, 20, 0), (20, 20, 0), so x = 20 shows the
    // second block built on the first.
    EXPECT_EQ(scene.pointSets[0].positions[8].x, 20.0f);
}

TEST(PlainScene, LineSetJoinsEachNewPositionToAnEarlierOne)
{
    // Every step here starts from position 0. The first, having no earlier position, lands at its
    // offset (1, 2, 3), and the next two give (0, 2, 3) and (1, 2, 8).
    const u3d::Scene scene = Read(File({Chain("Lines", 1, {LineSetDeclaration("Lines", 2, 3)}),
                                        Chain("LinesNode", 0, {ModelNode("LinesNode", {{"", kIdentity}}, "Lines")}),
                                        LineSetContinuation("Lines", {{0, {1, 2, 3}}, {0, {-1, 0, 0}}, {0, {0, 0, 5}}},
                                                            {0, 0, 0})}));
    ASSERT_EQ(scene.lineSets.size(), 1u);
    EXPECT_EQ(Coordinates(scene.lineSets[0].positions),
              (std::vector<std::array<float, 3>>{{1, 2, 3}, {0, 2, 3}, {1, 2, 8}}));
    // Three positions make two lines, each joining a later position to the one it stepped from;
    // the first position adds none.
    EXPECT_EQ(scene.lineSets[0].lines, (std::vector<std::array<std::uint32_t, 2>>{{0, 1}, {0, 2}}));
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(scene.instances[0].kind, u3d::GeometryKind::LineSet);
}

// Four corners of a unit tetrahedron and its four faces; the tests expect both back exactly and in
// this order.
const std::vector<std::array<float, 3>> kTetraPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<std::array<std::uint32_t, 3>> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// A mesh resource alone: its declaration chain plus the base-mesh block, with no node drawing it.
std::string Tetra()
{
    return Chain("Tetra", 1, {ClodDeclaration("Tetra", 4, 4)}) + ClodBaseMesh("Tetra", kTetraPositions, kTetraFaces);
}

TEST(PlainScene, BaseMeshGivesTheWholeMesh)
{
    const u3d::Scene scene = Read(File({Tetra()}));
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(Coordinates(scene.meshes[0].positions), kTetraPositions);
    EXPECT_EQ(scene.meshes[0].triangles, kTetraFaces);
    EXPECT_TRUE(scene.instances.empty()); // no model node draws it
}

TEST(PlainScene, NodeWithSeveralParentsIsDrawnOncePerPathToTheWorld)
{
    // Model M under A (itself under the world twice) and under the world: three paths.
    const u3d::Scene scene = Read(File({
        Tetra(),
        Chain("A", 0, {GroupNode("A", {{"", Translation(10, 0, 0)}, {"", Translation(20, 0, 0)}})}),
        Chain("M", 0, {ModelNode("M", {{"A", Translation(0, 1, 0)}, {"", Translation(0, 0, 5)}}, "Tetra")}),
        Chain("Hidden", 0, {ModelNode("Hidden", {{"", kIdentity}}, "Tetra", 0)}),
        Chain("Orphan", 0, {ModelNode("Orphan", {{"NoSuchNode", Translation(7, 0, 0)}}, "Tetra")}),
    }));
    // Four instances, not five: the trailing 0 given to Hidden keeps it out, group A draws
    // nothing, M gives three and Orphan gives one.
    ASSERT_EQ(scene.instances.size(), 4u);
    std::vector<std::array<double, 3>> at;
    for (const auto& instance : scene.instances)
        at.push_back(Offset(instance.world));
    // M's paths give (10, 0, 0) + (0, 1, 0), (20, 0, 0) + (0, 1, 0) and (0, 0, 5). Orphan, whose
    // parent is never declared, is placed by its own link as if it were under the world. The test
    // also fixes this order.
    EXPECT_EQ(at, (std::vector<std::array<double, 3>>{{10, 1, 0}, {20, 1, 0}, {0, 0, 5}, {7, 0, 0}}));
    EXPECT_EQ(scene.instances[3].node, "Orphan");
}

TEST(PlainScene, LaterDeclarationOfANameReplacesTheEarlier)
{
    const u3d::Scene scene = Read(File({
        Tetra(),
        Chain("M", 0, {ModelNode("M", {{"", Translation(1, 0, 0)}}, "Tetra")}),
        Chain("M", 0, {ModelNode("M", {{"", Translation(2, 0, 0)}}, "Tetra")}),
    }));
    // Both blocks declare M, yet there is one instance, and its x of 2 shows the second
    // declaration replaced the first.
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(Offset(scene.instances[0].world)[0], 2.0);
}

// Colour case: a label, the file's blocks, and the expected diffuse colour or none.
struct ColourRow {
    const char* what;
    std::vector<std::string> blocks;
    std::optional<std::array<float, 3>> diffuse;
};

// Model M under the world, drawing Tetra. A null list pointer leaves out the shading modifier; any
// other pointer adds one on M that carries those lists.
std::string ModelChain(const std::vector<std::vector<std::string>>* lists)
{
    std::vector<std::string> blocks{ModelNode("M", {{"", kIdentity}}, "Tetra")};
    if (lists)
        blocks.push_back(ShadingModifier("M", *lists));
    return Chain("M", 0, blocks);
}

// Tetra with a shading modifier on the resource's own chain, placed after its declaration.
std::string TetraWithShading(const std::vector<std::vector<std::string>>& lists)
{
    return Chain("Tetra", 1, {ClodDeclaration("Tetra", 4, 4), ShadingModifier("Tetra", lists)}) +
           ClodBaseMesh("Tetra", kTetraPositions, kTetraFaces);
}

const std::vector<std::vector<std::string>> kRedList{{"RedShader"}};
// Two shaders in one list; only the first, BlueShader, gives the colour in the resource shading
// row.
const std::vector<std::vector<std::string>> kBlueList{{"BlueShader", "RedShader"}};
const std::vector<std::vector<std::string>> kNoList{};

// Red's 1.5 is clamped to 1, as the first row expects. Plain's material is the one that the
// material-without-a-diffuse-colour row reads as having none.
const std::vector<std::string> kShaders = {Shader("RedShader", "Red"), Shader("BlueShader", "Blue"),
                                           Material("Red", {1.5f, 0, 0}), Material("Blue", {0, 0, 1}),
                                           Shader("PlainShader", "Plain"), Material("Plain", {0, 1, 0}, 0x01)};

// Appends the shader and material blocks after the given ones, so shaders declared after the nodes
// that name them must still be found.
ColourRow WithShaders(const char* what, std::vector<std::string> blocks, std::optional<std::array<float, 3>> diffuse)
{
    blocks.insert(blocks.end(), kShaders.begin(), kShaders.end());
    return {what, blocks, diffuse};
}

class Colour : public testing::TestWithParam<ColourRow> {};

TEST_P(Colour, InstanceTakesTheFirstShadersMaterialDiffuse)
{
    const u3d::Scene scene = Read(File(GetParam().blocks));
    ASSERT_EQ(scene.instances.size(), 1u);
    const auto& got = scene.instances[0].diffuse;
    // Presence is asserted first, so a missing colour fails before the comparison dereferences it.
    ASSERT_EQ(got.has_value(), GetParam().diffuse.has_value());
    if (got) {
        EXPECT_EQ((std::array<float, 3>{got->r, got->g, got->b}), *GetParam().diffuse);
    }
}

const std::vector<std::vector<std::string>> kPlainList{{"PlainShader"}};
const std::vector<std::vector<std::string>> kMissingList{{"NoShader"}};
// One list that holds no shader, unlike kNoList, which holds no list at all.
const std::vector<std::vector<std::string>> kEmptyList{{}};

INSTANTIATE_TEST_SUITE_P(
    PlainScene, Colour,
    testing::Values(WithShaders("node shading, clamped to 0..1", {Tetra(), ModelChain(&kRedList)}, {{1, 0, 0}}),
                    WithShaders("resource shading", {TetraWithShading(kBlueList), ModelChain(nullptr)}, {{0, 0, 1}}),
                    WithShaders("node shading wins over the resource's",
                                {TetraWithShading(kBlueList), ModelChain(&kRedList)}, {{1, 0, 0}}),
                    WithShaders("no shading modifier", {Tetra(), ModelChain(nullptr)}, std::nullopt),
                    WithShaders("no shader list", {Tetra(), ModelChain(&kNoList)}, std::nullopt),
                    WithShaders("empty shader list", {Tetra(), ModelChain(&kEmptyList)}, std::nullopt),
                    WithShaders("shader not declared", {Tetra(), ModelChain(&kMissingList)}, std::nullopt),
                    WithShaders("material without a diffuse colour", {Tetra(), ModelChain(&kPlainList)},
                                std::nullopt),
                    ColourRow{"shader without its material", {Tetra(), ModelChain(&kRedList), Shader("RedShader", "Red")},
                              std::nullopt}),
    [](const testing::TestParamInfo<ColourRow>& info) {
        // Test names allow only letters, digits and underscores, so every other character becomes
        // '_'. "node shading, clamped to 0..1" gives node_shading__clamped_to_0__1.
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(PlainScene, FirstViewNodeIsTheViewWithItsWorldTransformAndProjection)
{
    const u3d::Scene scene = Read(File({
        Chain("Rig", 0, {GroupNode("Rig", {{"", Translation(0, 0, 100)}})}),
        Chain("Ortho", 0, {ViewNode("Ortho", {{"Rig", Translation(0, 5, 0)}}, 2, 40.0f)}),
        Chain("Persp", 0, {ViewNode("Persp", {{"", kIdentity}}, 0, 30.0f)}),
    }));
    ASSERT_TRUE(scene.view.has_value());
    // Of the two view nodes, the first declared, Ortho, becomes the view, even though Persp sits
    // directly under the world.
    EXPECT_EQ(scene.view->node, "Ortho");
    EXPECT_EQ(scene.view->projection, u3d::View::Projection::Orthographic);
    EXPECT_EQ(scene.view->orthographicHeight, 40.0);
    // No clip distances are passed to ViewNode here, and the test expects near 1 and far 1000.
    EXPECT_EQ(scene.view->nearClip, 1.0);
    EXPECT_EQ(scene.view->farClip, 1000.0);
    // Rig's (0, 0, 100) plus Ortho's link (0, 5, 0).
    EXPECT_EQ(Offset(scene.view->world), (std::array<double, 3>{0, 5, 100}));
}

} // namespace
