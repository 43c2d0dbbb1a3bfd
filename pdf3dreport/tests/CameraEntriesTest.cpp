/*
 * Tests Hpdf3DEntries by writing real documents with libharu and reading them back with qpdf.
 * Write builds a one-page document with the box model and lets each test add views. It then
 * returns the saved /VA array in the order the views were added. The parameterised test compares
 * each view's C2W with libharu's own camera and with a roll about the line of sight. The plain
 * tests cover the orbit radius, coordinates beyond libharu's real-number range, and an earlier
 * document error.
 */
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hpdf.h>
#include <hpdf_u3d.h>

#include "Hpdf3DEntries.h"
#include "RowName.h"
#include "ScratchFiles.h"
#include "TestSupport.h"

namespace {

using Vec = std::array<double, 3>;

double Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The vector must be nonzero; every direction in the table is.
Vec Normalised(const Vec& v)
{
    const double length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// C2W as written: left, up and view axes, then the camera position.
struct C2W
{
    // The axes are filled only from exactly 12 numbers. Otherwise the failure is recorded and all
    // four stay zero, so later checks fail instead of reading past the vector.
    explicit C2W(const std::vector<double>& n)
    {
        EXPECT_EQ(n.size(), 12u);
        if (n.size() == 12)
            for (std::size_t i = 0; i < 3; ++i) {
                left[i] = n[i];
                up[i] = n[3 + i];
                view[i] = n[6 + i];
                position[i] = n[9 + i];
            }
    }
    Vec left{}, up{}, view{}, position{};
};

// Written reals carry five decimals.
constexpr double kWritten = 2e-5;

void ExpectNear(const Vec& actual, const Vec& expected, double tolerance, const std::string& what)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// A document with one page and the fixture model; `addViews` adds views to the
// model's stream. Returns the status of saving and, when saved, the views as written.
struct Written
{
    HPDF_STATUS saved = HPDF_OK;
    std::vector<QPDFObjectHandle> views;
    // Held beside views, whose handles were read from it.
    std::unique_ptr<testsupport::Report> report;
};

// Ignores libharu errors so that a failing call does not stop the test; the failure still shows in
// the save status.
void ErrorHandler(HPDF_STATUS, HPDF_STATUS, void*) {}

Written Write(const std::function<void(HPDF_Doc, HPDF_Page, HPDF_U3D)>& addViews)
{
    qv_testing::ScratchDir dir;
    Written written;
    HPDF_Doc pdf = HPDF_New(ErrorHandler, nullptr);
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_U3D u3d = HPDF_LoadU3DFromFile(pdf, (std::string(PDF3DREPORT_EXAMPLES) + "/box.u3d").c_str());
    EXPECT_NE(u3d, nullptr);
    addViews(pdf, page, u3d);
    HPDF_Page_Create3DAnnot(page, HPDF_Rect{10, 10, 500, 500}, u3d);
    const std::string file = dir / "camera.pdf";
    written.saved = HPDF_SaveToFile(pdf, file.c_str());
    HPDF_Free(pdf);
    if (written.saved == HPDF_OK) {
        written.report = std::make_unique<testsupport::Report>(file);
        // The annotation's /3DD dictionary holds the views in /VA.
        written.views = written.report->annotation.getKey("/3DD").getDict().getKey("/VA").getArrayAsVector();
    }
    return written;
}

HPDF_Dict NewView(HPDF_U3D u3d, const char* name)
{
    // Each view is created with the model's memory manager and appended to the model's view list.
    HPDF_Dict view = HPDF_Create3DView(static_cast<HPDF_Dict>(u3d)->mmgr, name);
    HPDF_U3D_Add3DView(u3d, view);
    return view;
}

std::vector<double> Entry(QPDFObjectHandle view, const char* key)
{
    return testsupport::Numbers(view.getKey(key));
}

struct Direction
{
    const char* what;
    Vec centre;
    Vec toCentre;
    float radius;
};

void PrintTo(const Direction& d, std::ostream* os)
{
    *os << d.what;
}

class CameraEntries : public testing::TestWithParam<Direction>
{};

// For every roll the written C2W is a proper rotation looking along the
// negated camera-to-centre vector from centre + radius * that vector
// normalised (libharu's convention); roll 0 is exactly libharu's own matrix
// and other rolls turn its left and up axes about the line of sight.
TEST_P(CameraEntries, WriteARotationThatRollsAboutTheLineOfSight)
{
    const Direction& d = GetParam();
    // Covers zero, a quarter and a half turn, and a negative roll.
    const std::vector<float> rolls = {0, 30, 90, 180, -45};
    auto setCamera = [&d](HPDF_Dict view, float roll) {
        return Hpdf3DEntries::SetCamera(view, static_cast<float>(d.centre[0]), static_cast<float>(d.centre[1]),
                                        static_cast<float>(d.centre[2]), static_cast<float>(d.toCentre[0]),
                                        static_cast<float>(d.toCentre[1]), static_cast<float>(d.toCentre[2]),
                                        d.radius, roll);
    };
    // views[0] is libharu's own camera at roll 0; views[k + 1] is SetCamera's with rolls[k].
    Written written = Write([&](HPDF_Doc, HPDF_Page, HPDF_U3D u3d) {
        HPDF_3DView_SetCamera(NewView(u3d, "libharu"), static_cast<float>(d.centre[0]),
                              static_cast<float>(d.centre[1]), static_cast<float>(d.centre[2]),
                              static_cast<float>(d.toCentre[0]), static_cast<float>(d.toCentre[1]),
                              static_cast<float>(d.toCentre[2]), d.radius, 0);
        for (float roll : rolls)
            EXPECT_EQ(setCamera(NewView(u3d, "mended"), roll), HPDF_OK);
    });
    ASSERT_EQ(written.saved, HPDF_OK);
    ASSERT_EQ(written.views.size(), rolls.size() + 1);

    EXPECT_EQ(Entry(written.views[1], "/C2W"), Entry(written.views[0], "/C2W")) << "roll 0 is libharu's own matrix";
    const C2W unrolled(Entry(written.views[1], "/C2W"));
    // For "front": centre 0 0 0, direction 0 0 -1 and radius 250 give the position 0 0 -250 and
    // the view axis 0 0 1.
    const Vec direction = Normalised(d.toCentre);
    const Vec position = {d.centre[0] + d.radius * direction[0], d.centre[1] + d.radius * direction[1],
                          d.centre[2] + d.radius * direction[2]};

    for (std::size_t k = 0; k < rolls.size(); ++k) {
        SCOPED_TRACE("roll " + std::to_string(rolls[k]));
        const C2W m(Entry(written.views[k + 1], "/C2W"));
        // Unit axes that are pairwise orthogonal, and left x up = view, so the determinant is +1
        // and the matrix is no reflection.
        EXPECT_NEAR(Dot(m.left, m.left), 1, 1e-4);
        EXPECT_NEAR(Dot(m.up, m.up), 1, 1e-4);
        EXPECT_NEAR(Dot(m.view, m.view), 1, 1e-4);
        EXPECT_NEAR(Dot(m.left, m.up), 0, 1e-4);
        EXPECT_NEAR(Dot(m.left, m.view), 0, 1e-4);
        EXPECT_NEAR(Dot(m.up, m.view), 0, 1e-4);
        EXPECT_NEAR(Dot(Cross(m.left, m.up), m.view), 1, 1e-4) << "determinant";
        // Compared with the written tolerance, since both sides are written reals.
        ExpectNear(m.view, {-direction[0], -direction[1], -direction[2]}, kWritten, "view axis");
        // The tolerance grows with the radius: 1.4e-4 for the radius 0.4 of "oblique", about 0.03
        // for the 300 of "iso".
        ExpectNear(m.position, position, 1e-4 * (1 + d.radius), "position");

        // For roll 90, cos 0 and sin 1 give left = the unrolled up and up = -(the unrolled left).
        const double r = rolls[k] * M_PI / 180;
        Vec left, up;
        for (std::size_t i = 0; i < 3; ++i) {
            left[i] = unrolled.left[i] * std::cos(r) + unrolled.up[i] * std::sin(r);
            up[i] = unrolled.up[i] * std::cos(r) - unrolled.left[i] * std::sin(r);
        }
        ExpectNear(m.left, left, 1e-4, "left axis");
        ExpectNear(m.up, up, 1e-4, "up axis");
        // /CO carries the orbit radius and /MS the name /M.
        EXPECT_NEAR(written.views[k + 1].getKey("/CO").getNumericValue(), d.radius, 1e-5);
        EXPECT_EQ(written.views[k + 1].getKey("/MS").getName(), "/M");
    }
}

// straight_down and nearly_down put the line of sight along or just off the z axis; the others
// cover axes, a short vector and an oblique one.
INSTANTIATE_TEST_SUITE_P(
    Hpdf3DEntries, CameraEntries,
    testing::Values(Direction{"front", {0, 0, 0}, {0, 0, -1}, 250},
                    Direction{"straight_down", {5, -3, 12}, {0, 0, 1}, 40},
                    Direction{"along_x", {0, 0, 0}, {3, 0, 0}, 100},
                    Direction{"along_minus_y", {1, 2, 3}, {0, -0.5, 0}, 7.5f},
                    Direction{"iso", {0, 0, 0}, {-1, -1, -1}, 300},
                    Direction{"oblique", {-120.5, 33, 8}, {0.3, -2, 0.7}, 0.4f},
                    Direction{"nearly_down", {0, 0, 0}, {0.01, 0, -1}, 10}),
    qv_testing::RowName{});

TEST(CameraEntries, WriteTheOrbitRadiusAsTheRealNumberGiven)
{
    // Includes zero and a negative radius.
    const std::vector<float> radii = {0.4f, 250, 1234.5f, 0, -80};
    Written written = Write([&](HPDF_Doc, HPDF_Page, HPDF_U3D u3d) {
        for (float radius : radii)
            Hpdf3DEntries::SetCamera(NewView(u3d, "v"), 1, 2, 3, 0, 0, -1, radius, 0);
    });
    ASSERT_EQ(written.saved, HPDF_OK);
    ASSERT_EQ(written.views.size(), radii.size());
    for (std::size_t k = 0; k < radii.size(); ++k) {
        SCOPED_TRACE("radius " + std::to_string(radii[k]));
        const double orbit = std::fabs(radii[k]); // libharu orbits at the magnitude
        EXPECT_NEAR(written.views[k].getKey("/CO").getNumericValue(), orbit, 1e-6);
        // The position is centre + |radius| x (0, 0, -1), so radius -80 gives 1 2 -77.
        ExpectNear(C2W(Entry(written.views[k], "/C2W")).position, {1, 2, 3 - orbit}, 1e-4, "position");
    }
}

// libharu refuses reals beyond +-32767 and then the whole document; a model in
// millimetres easily has such coordinates.
TEST(CameraEntries, KeepLargeCoordinatesOfCamerasAndLabelsAndTheDocument)
{
    Written written = Write([&](HPDF_Doc, HPDF_Page page, HPDF_U3D u3d) {
        HPDF_Dict view = NewView(u3d, "far");
        Hpdf3DEntries::SetCamera(view, 40000, 0, 0, 0, 0, -1, 250, 30);
        HPDF_3DMeasure label = Hpdf3DEntries::Create3DC3DMeasure(page, {50000, -1.5f, 0}, {-40000.4f, 2, 3});
        ASSERT_NE(label, nullptr);
        HPDF_3DView_Add3DC3DMeasure(view, label);
        // NaN gives 0 for the y of centre and position. 1e12 and -1e12 become 2147483647 and
        // -2147483647, and the 1e30 radius becomes 2147483647.
        Hpdf3DEntries::SetCamera(NewView(u3d, "huge"), 1e12f, NAN, -1e12f, 0, 1, 0, 1e30f, 0);
    });
    ASSERT_EQ(written.saved, HPDF_OK);
    ASSERT_EQ(written.views.size(), 2u);

    const C2W far(Entry(written.views[0], "/C2W"));
    // Centre 40000 0 0, direction 0 0 -1 and radius 250 give 40000 0 -250, expected exactly.
    ExpectNear(far.position, {40000, 0, -250}, 1e-9, "position");
    EXPECT_NEAR(Dot(Cross(far.left, far.up), far.view), 1, 1e-4);
    auto label = written.views[0].getKey("/MA").getArrayItem(0);
    EXPECT_EQ(Entry(label, "/A1"), (std::vector<double>{50000, -1.5, 0}));
    // -40000.4 is expected back as -40000, while -1.5 keeps its fraction.
    EXPECT_EQ(Entry(label, "/TP"), (std::vector<double>{-40000, 2, 3}));

    // Beyond every PDF number: clamped to the integer range, NaN as 0.
    const C2W huge(Entry(written.views[1], "/C2W"));
    ExpectNear(huge.position, {2147483647, 0, -2147483647}, 0, "position");
    EXPECT_EQ(written.views[1].getKey("/CO").getNumericValue(), 2147483647);
}

TEST(CameraEntries, LeaveAnEarlierDocumentErrorInPlace)
{
    Written written = Write([&](HPDF_Doc pdf, HPDF_Page, HPDF_U3D u3d) {
        // The font lookup fails first and marks the document with an error.
        HPDF_GetFont(pdf, "NoSuchFont", nullptr);
        Hpdf3DEntries::SetCamera(NewView(u3d, "far"), 40000, 0, 0, 0, 0, -1, 250, 0);
    });
    // SetCamera must not clear that error, so saving still fails.
    EXPECT_NE(written.saved, HPDF_OK) << "the failed font still refuses the document";
}

} // namespace
