// The poster's camera from a view's numbers, its size, and the limits above which the
// report keeps its panel.
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ReportPoster.h"
#include "RowName.h"

namespace {

const std::string kBox = std::string(U3D_TEST_DATA) + "/box.u3d"; // 12 triangles, 24 positions

// A camera at (1 2 3) looking along +Y, the picture's up +Z and right +X: C2W's first
// column, the left, is -X.
ReportViewCamera LookingAlongY()
{
    return {{-1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 2, 3}, 45, ReportViewCamera::Span::Min};
}

void ExpectAxis(const u3d::Vec3& axis, double x, double y, double z, double tolerance = 1e-6)
{
    EXPECT_NEAR(axis.x, x, tolerance);
    EXPECT_NEAR(axis.y, y, tolerance);
    EXPECT_NEAR(axis.z, z, tolerance);
}

TEST(ReportPoster, CameraTakesTheViewsAxesAndMakesThemOrthonormal)
{
    auto camera = CameraFromView(LookingAlongY(), 2.0);
    ASSERT_TRUE(camera);
    ExpectAxis(camera->position, 1, 2, 3);
    ExpectAxis(camera->right, 1, 0, 0);
    ExpectAxis(camera->up, 0, 0, 1);
    ExpectAxis(camera->forward, 0, 1, 0);
    EXPECT_DOUBLE_EQ(camera->fieldOfViewDegrees, 45);
    EXPECT_FALSE(camera->orthographic);

    // Axes rounded as written, a little off square and off length, come back orthonormal
    // with the viewing direction kept.
    ReportViewCamera rounded = LookingAlongY();
    rounded.c2w = {-0.99, 0.01, 0, 0.02, 0, 1.01, 0, 2, 0, 1, 2, 3};
    camera = CameraFromView(rounded, 1.0);
    ASSERT_TRUE(camera);
    ExpectAxis(camera->forward, 0, 1, 0);
    ExpectAxis(camera->up, 0.0198, 0, 0.9998, 1e-4);
    EXPECT_NEAR(camera->right.x * camera->up.x + camera->right.y * camera->up.y + camera->right.z * camera->up.z, 0,
                1e-6);

    // A field of view across the width of a picture twice as wide as high spans less of
    // the smaller side.
    ReportViewCamera width = LookingAlongY();
    width.span = ReportViewCamera::Span::Width;
    camera = CameraFromView(width, 2.0);
    ASSERT_TRUE(camera);
    EXPECT_NEAR(camera->fieldOfViewDegrees, 2 * std::atan(std::tan(22.5 * M_PI / 180) / 2) * 180 / M_PI, 1e-9);
}

struct NoCameraCase {
    std::string what;
    std::size_t index; // the C2W number changed, or 12 for the field of view
    double value;
};

class NoCamera : public testing::TestWithParam<NoCameraCase>
{};

// Numbers that make no camera leave the panel rather than draw a picture of nothing.
TEST_P(NoCamera, FromNumbersThatMakeNone)
{
    ReportViewCamera view = LookingAlongY();
    if (GetParam().index < 12)
        view.c2w[GetParam().index] = GetParam().value;
    else
        view.fieldOfViewDegrees = GetParam().value;
    if (GetParam().what == "up along the viewing direction")
        view.c2w[3] = 0, view.c2w[5] = 0;
    EXPECT_FALSE(CameraFromView(view, 1.5));
}

INSTANTIATE_TEST_SUITE_P(ReportPoster, NoCamera,
                         testing::Values(NoCameraCase{"a position that is not a number", 9,
                                                      std::numeric_limits<double>::quiet_NaN()},
                                         NoCameraCase{"an infinite axis", 0, std::numeric_limits<double>::infinity()},
                                         NoCameraCase{"no viewing direction", 7, 0},
                                         NoCameraCase{"up along the viewing direction", 4, 1},
                                         NoCameraCase{"a field of view of 0 degrees", 12, 0},
                                         NoCameraCase{"a field of view of 180 degrees", 12, 180}),
                         qv_testing::RowName{});

TEST(ReportPoster, PictureHasTwoPixelsPerPointUpToItsLimit)
{
    EXPECT_EQ(PosterPixels(1020, 600.5, 1u << 24), (std::array<int, 2>{2040, 1201}));
    const auto large = PosterPixels(14400, 14400, 1u << 24);
    EXPECT_LE(static_cast<std::uint64_t>(large[0]) * static_cast<std::uint64_t>(large[1]), 1u << 24);
    EXPECT_EQ(large[0], large[1]);
    EXPECT_GE(large[0], 4095);
    EXPECT_EQ(PosterPixels(0.2, 600, 1u << 24), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(PosterPixels(std::numeric_limits<double>::infinity(), 600, 1u << 24), (std::array<int, 2>{0, 0}));
}

struct LimitCase {
    std::string what;
    PosterLimits limits;
    bool drawn;
};

class PosterLimit : public testing::TestWithParam<LimitCase>
{};

TEST_P(PosterLimit, KeepsThePanelAboveIt)
{
    const auto poster = DrawReportPoster(kBox, std::nullopt, 300, 200, GetParam().limits);
    ASSERT_EQ(poster.has_value(), GetParam().drawn);
    if (poster) {
        const auto size = PosterPixels(300, 200, GetParam().limits.maxPixels);
        EXPECT_EQ(poster->width, size[0]);
        EXPECT_EQ(poster->height, size[1]);
        EXPECT_EQ(poster->rgb.size(), static_cast<std::size_t>(size[0] * size[1] * 3));
    }
}

PosterLimits With(std::uint64_t PosterLimits::*limit, std::uint64_t value)
{
    PosterLimits limits;
    limits.*limit = value;
    return limits;
}

INSTANTIATE_TEST_SUITE_P(
    ReportPoster, PosterLimit,
    testing::Values(LimitCase{"the default limits", {}, true},
                    LimitCase{"12 triangles allowed", With(&PosterLimits::maxTriangles, 12), true},
                    LimitCase{"11 triangles allowed", With(&PosterLimits::maxTriangles, 11), false},
                    LimitCase{"a file of 1000 bytes allowed", With(&PosterLimits::maxFileBytes, 1000), false},
                    LimitCase{"a picture of 100 pixels allowed", With(&PosterLimits::maxPixels, 100), true}),
    qv_testing::RowName{});

TEST(ReportPoster, NothingWhereThereIsNoModel)
{
    EXPECT_FALSE(DrawReportPoster(std::string(U3D_TEST_DATA) + "/missing.u3d", std::nullopt, 300, 200));
    EXPECT_FALSE(DrawReportPoster(U3D_TEST_DATA, std::nullopt, 300, 200)) << "a folder";
}

} // namespace
