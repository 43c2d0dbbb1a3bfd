// The poster as readers without 3D show it: the report drawn by poppler's pdftoppm, the
// model's silhouette in the 3D area compared with the silhouette its decoded triangles
// project to under the camera the annotation opens with, as the PDF states it (read with
// libqpdf). The projection here is a plain pinhole camera of its own, not the renderer's.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRunner.h"
#include "ReportInputs.h"
#include "Reader.h"
#include "RowName.h"
#include "ScratchFiles.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReportInputs;

constexpr int kDotsPerPoint = 2; // pdftoppm at 144 dpi
// The 3D view's background, as the report writes it (0.4 0.4 0.5).
constexpr int kBackground[3] = {102, 102, 128};
// The strip at the area's bottom edge that holds the note.
constexpr double kNoteStrip = 14;

fs::path Fixture(const char* name)
{
    return fs::path(U3D_TEST_DATA) / name;
}

struct Point {
    double x = 0, y = 0, z = 0;
};
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A camera as the annotation states it: position, the picture's right and up, the
// viewing direction, and the field of view across the area's smaller side.
struct ViewCamera {
    Point position, right, up, forward;
    double fieldOfView = 0;
};

Point ColumnOf(const std::vector<double>& m, std::size_t column)
{
    return {m[column * 3], m[column * 3 + 1], m[column * 3 + 2]};
}

// The default view's camera from /C2W and /P: the picture's right is the negative of the
// first column.
ViewCamera CameraOfAnnotation(QPDFObjectHandle annotation, double width, double height)
{
    auto view = annotation.getKey("/3DD").getDict().getKey("/VA").getArrayItem(0);
    const auto c2w = testsupport::Numbers(view.getKey("/C2W"));
    EXPECT_EQ(c2w.size(), 12u);
    auto projection = view.getKey("/P");
    EXPECT_EQ(projection.getKey("/Subtype").getName(), "/P");
    EXPECT_EQ(projection.getKey("/PS").getName(), "/Min");
    (void)width, (void)height;
    const Point left = ColumnOf(c2w, 0);
    return {ColumnOf(c2w, 3), {-left.x, -left.y, -left.z}, ColumnOf(c2w, 1), ColumnOf(c2w, 2),
            projection.getKey("/FOV").getNumericValue()};
}

// The U3D file's own camera: at its view node's origin, looking along local -Z, local +Y
// up, the vertical field of view made the smaller side's.
ViewCamera CameraOfFile(const u3d::View& view, double width, double height)
{
    const auto& m = view.world.m;
    double fov = view.fieldOfViewDegrees;
    if (width < height)
        fov = 2 * std::atan(std::tan(fov * M_PI / 360) * width / height) * 180 / M_PI;
    return {{m[12], m[13], m[14]}, {m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {-m[8], -m[9], -m[10]}, fov};
}

// A mask of the area, one byte per pixel, rows from the top.
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> set;
    Mask(int w, int h)
        : width(w), height(h), set(Index(0, h), 0)
    {}
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && set[Index(x, y)]; }
};

// Every drawn triangle of the scene, projected onto the area (pixels of kDotsPerPoint per
// point) and filled where a pixel's centre lies inside it.
Mask ProjectedSilhouette(const u3d::Scene& scene, const ViewCamera& camera, double widthPt, double heightPt)
{
    Mask mask(static_cast<int>(std::lround(widthPt * kDotsPerPoint)),
              static_cast<int>(std::lround(heightPt * kDotsPerPoint)));
    const double focal = std::min(mask.width, mask.height) / 2.0 /
                         std::tan(camera.fieldOfView * M_PI / 360);
    auto project = [&](const Point& world, double& sx, double& sy) {
        const Point d = world - camera.position;
        const double depth = Dot(d, camera.forward);
        sx = mask.width / 2.0 + focal * Dot(d, camera.right) / depth;
        sy = mask.height / 2.0 - focal * Dot(d, camera.up) / depth;
        return depth > 0;
    };
    for (const auto& instance : scene.instances) {
        if (instance.kind != u3d::GeometryKind::Mesh)
            continue;
        const auto& mesh = scene.meshes[instance.resource];
        const std::array<double, 16>& m = instance.world.m;
        for (const auto& triangle : mesh.triangles) {
            double x[3], y[3];
            bool inFront = true;
            for (std::size_t k = 0; k < 3; ++k) {
                const u3d::Vec3 p = mesh.positions[triangle[k]];
                const Point world{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                                  m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                  m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
                inFront = project(world, x[k], y[k]) && inFront;
            }
            if (!inFront)
                continue; // the cases keep the camera well away from the model
            const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
            if (area == 0)
                continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
            const int x1 = std::min(mask.width - 1, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
            const int y1 = std::min(mask.height - 1, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
            for (int py = y0; py <= y1; ++py)
                for (int px = x0; px <= x1; ++px) {
                    const double cx = px + 0.5, cy = py + 0.5;
                    bool inside = true;
                            for (std::size_t k = 0; k < 3 && inside; ++k) {
                        const std::size_t n = (k + 1) % 3;
                        const double edge = (x[n] - x[k]) * (cy - y[k]) - (cx - x[k]) * (y[n] - y[k]);
                        inside = edge * area >= 0;
                    }
                    if (inside)
                        mask.set[mask.Index(px, py)] = 1;
                }
        }
    }
    return mask;
}

// The pixels of the area in pdftoppm's picture of the page that are not the background.
Mask DrawnSilhouette(const fs::path& pdf, const std::vector<double>& rect, double pageHeight)
{
    const fs::path ppm = pdf.parent_path() / "page.ppm";
    const auto draw = qv_testing::run("/usr/bin/pdftoppm", {"pdftoppm", "-r", std::to_string(72 * kDotsPerPoint),
                                                            "-singlefile", pdf.string(), (pdf.parent_path() / "page").string()});
    EXPECT_EQ(draw.status, 0) << draw.err;
    std::istringstream in(qv_testing::readFile(ppm));
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    const std::string pixels = in.str().substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);

    Mask mask(static_cast<int>(std::lround((rect[2] - rect[0]) * kDotsPerPoint)),
              static_cast<int>(std::lround((rect[3] - rect[1]) * kDotsPerPoint)));
    const int left = static_cast<int>(std::lround(rect[0] * kDotsPerPoint));
    const int top = static_cast<int>(std::lround((pageHeight - rect[3]) * kDotsPerPoint));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            if (top + y >= height || left + x >= width)
                continue;
            const std::size_t at = (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(left + x)) * 3;
            int difference = 0;
            for (std::size_t c = 0; c < 3; ++c)
                difference += std::abs(static_cast<unsigned char>(pixels[at + c]) - kBackground[c]);
            mask.set[mask.Index(x, y)] = difference > 24;
        }
    return mask;
}

// Pixels on which the two silhouettes disagree by more than `slack` pixels: drawn where
// nothing projects within it, or not drawn where the projection is solid within it.
// The note's strip at the bottom is left out.
struct Comparison {
    std::size_t projected = 0, drawn = 0, disagreeing = 0;
};

Comparison Compare(const Mask& projected, const Mask& drawn, int slack)
{
    Comparison result;
    const int lastRow = projected.height - static_cast<int>(kNoteStrip * kDotsPerPoint);
    for (int y = 0; y < lastRow; ++y)
        for (int x = 0; x < projected.width; ++x) {
            bool any = false, all = true;
            for (int dy = -slack; dy <= slack; ++dy)
                for (int dx = -slack; dx <= slack; ++dx) {
                    const bool set = projected.at(x + dx, y + dy);
                    any = any || set;
                    all = all && set;
                }
            const bool isDrawn = drawn.at(x, y);
            result.projected += projected.at(x, y);
            result.drawn += isDrawn;
            result.disagreeing += (isDrawn && !any) || (!isDrawn && all);
        }
    return result;
}

struct SilhouetteCase {
    std::string what;
    const char* fixture;
    std::optional<std::string> views; // none: no views file, the file's own view
};

void PrintTo(const SilhouetteCase& c, std::ostream* os)
{
    *os << c.what;
}

class PosterSilhouette : public testing::TestWithParam<SilhouetteCase>
{};

TEST_P(PosterSilhouette, IsTheModelSeenFromTheOpeningView)
{
    if (!fs::exists("/usr/bin/pdftoppm"))
        GTEST_SKIP() << "pdftoppm is not installed (make deps installs it)";
    const SilhouetteCase& c = GetParam();
    ReportInputs in(testsupport::kNoBlocks, c.views);
    fs::copy_file(Fixture(c.fixture), in.model, fs::copy_options::overwrite_existing);
    const auto scene = u3d::ReadScene(Fixture(c.fixture).string());
    ASSERT_TRUE(scene.Ok()) << scene.error.Text();

    const auto result = in.Run();
    ASSERT_EQ(result.status, 1);
    ASSERT_EQ(result.out, "");
    testsupport::Report report(in.pdf);
    ASSERT_TRUE(report.annotation.getKey("/AP").getKey("/N").getDict().getKey("/Resources").hasKey("/XObject"))
        << "no poster";
    const auto rect = report.rect();
    const double width = rect[2] - rect[0], height = rect[3] - rect[1];
    const double pageHeight = testsupport::Numbers(report.page.getKey("/MediaBox"))[3];
    const ViewCamera camera = c.views ? CameraOfAnnotation(report.annotation, width, height)
                                      : CameraOfFile(*scene.scene->view, width, height);

    const Mask projected = ProjectedSilhouette(*scene.scene, camera, width, height);
    const Mask drawn = DrawnSilhouette(in.pdf, rect, pageHeight);
    const Comparison comparison = Compare(projected, drawn, 2);
    // A silhouette of some size, inside the area, drawn where it projects.
    EXPECT_GT(comparison.projected, 2000u);
    EXPECT_LT(comparison.projected, projected.set.size() / 2);
    EXPECT_LE(comparison.disagreeing, comparison.projected / 200 + 10)
        << comparison.disagreeing << " of " << comparison.projected << " projected, " << comparison.drawn
        << " drawn pixels";
}

// One view named V: centre, centre-to-camera vector, radius and roll as the host writes them.
std::string OneView(const std::string& numbers)
{
    return "1\nV " + numbers + "\n0\n";
}

// The box's centre is near (-3.3 -63 20.4); world +Z is up in the sample files.
INSTANTIATE_TEST_SUITE_P(
    RealReaders, PosterSilhouette,
    testing::Values(
        SilhouetteCase{"box from the front", "box.u3d", OneView("-3.3 -63 20.4  0 -1 0  150  0")},
        SilhouetteCase{"box from the front rolled 30 degrees", "box.u3d", OneView("-3.3 -63 20.4  0 -1 0  150  30")},
        SilhouetteCase{"box from straight above", "box.u3d", OneView("-3.3 -63 20.4  0 0 1  160  0")},
        SilhouetteCase{"box from above, turned", "box.u3d", OneView("-3.3 -63 20.4  0.2 -0.3 1  160  -50")},
        SilhouetteCase{"box off the centre of the view", "box.u3d", OneView("20 -63 40  1 -1 0.5  170  10")},
        SilhouetteCase{"instanced nodes from the side", "GetSubgraphBound.u3d",
                       OneView("-23 4 25  1 -1 0.7  700  15")},
        SilhouetteCase{"shaded sphere without a views file: the file's view", "sphere_shading.u3d", std::nullopt}),
    qv_testing::RowName{});

// A sample model with every block's data turned over (each byte xor 0x5A), the blocks'
// headers and the file's size kept: libharu still takes it, the reader does not.
void WriteDamagedModel(const fs::path& path)
{
    std::string bytes = qv_testing::readFile(Fixture("box.u3d"));
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return value;
    };
    auto padded = [](std::size_t n) { return (n + 3) / 4 * 4; };
    std::size_t at = 12 + padded(word(4)) + padded(word(8)); // past the file header block
    while (at + 12 <= bytes.size()) {
        const std::size_t data = word(at + 4), meta = word(at + 8);
        for (std::size_t i = at + 12; i < std::min(bytes.size(), at + 12 + data); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        at += 12 + padded(data) + padded(meta);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

struct UndrawableCase {
    std::string what;
    void (*write)(const fs::path&);
};

void PrintTo(const UndrawableCase& c, std::ostream* os)
{
    *os << c.what;
}

class UndrawableModel : public testing::TestWithParam<UndrawableCase>
{};

// A model the report carries but nothing can draw keeps the panel that names the model and
// says how to activate it; the run says nothing of it and succeeds.
TEST_P(UndrawableModel, KeepsThePanel)
{
    ReportInputs in(testsupport::kParams, OneView("-3.3 -63 20.4  0 -1 0  150  0"));
    GetParam().write(in.model);
    ASSERT_FALSE(u3d::ReadScene(in.model.string()).Ok());
    const auto size = fs::file_size(in.model);

    const auto result = in.Run();
    ASSERT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    testsupport::Report report(in.pdf);
    auto appearance = report.annotation.getKey("/AP").getKey("/N");
    ASSERT_TRUE(appearance.isStream());
    EXPECT_FALSE(appearance.getDict().getKey("/Resources").hasKey("/XObject"));
    auto data = appearance.getStreamData(qpdf_dl_all);
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_NE(content.find("(Bracket assembly) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("(3D model: open this file in a PDF reader with 3D support and click here to activate "
                           "it) Tj"),
              std::string::npos)
        << content;
    // The model is in the report as it was given.
    auto model = report.annotation.getKey("/3DD").getRawStreamData();
    EXPECT_EQ(model->getSize(), size);
}

INSTANTIATE_TEST_SUITE_P(
    RealReaders, UndrawableModel,
    testing::Values(UndrawableCase{"no blocks after the header",
                                   [](const fs::path& path) { testsupport::WriteLargeModel(path, 4096); }},
                    UndrawableCase{"every block's bytes turned over", WriteDamagedModel},
                    // Beyond the poster's file limit (96 MiB) the model is not even read.
                    UndrawableCase{"a model above the poster's file limit",
                                   [](const fs::path& path) { testsupport::WriteLargeModel(path, std::uint64_t{97} << 20); }}),
    qv_testing::RowName{});

} // namespace
