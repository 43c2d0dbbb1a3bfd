/*
 * Checks RenderPoster, FramingCamera and FileCamera against numbers the test works out on its own.
 * Scenes are built from small meshes and line and point sets placed by column-major matrices, and
 * cameras come from LookAt, which turns an eye, a target and a world up into an orthonormal right,
 * up and forward. Project and HullArea predict where and how large a model appears, Drawn measures
 * what differs from the background, and Expected turns a colour and a shade into the bytes the
 * renderer should write. Parameterised suites cover silhouettes, empty pictures, shading, depth,
 * lines and points, and extreme or non-finite geometry.
 */
#include "Poster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using u3d::Camera;
using u3d::GeometryKind;
using u3d::Image;
using u3d::Instance;
using u3d::Matrix4;
using u3d::PosterOptions;
using u3d::Rgb;
using u3d::Scene;
using u3d::Vec3;

// ---- Small vector helpers of the test's own ----

struct V {
    double x = 0, y = 0, z = 0;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Divides by the length, so a zero vector yields non-finite components.
V Unit(const V& a) { return a * (1 / std::sqrt(Dot(a, a))); }
Vec3 F(V a) { return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)}; }
V D(Vec3 a) { return {a.x, a.y, a.z}; }

/// A camera at `eye` looking at `target`, turned by `rollDegrees` about its viewing direction.
Camera LookAt(const V& eye, const V& target, const V& worldUp, double rollDegrees = 0)
{
    const V forward = Unit(target - eye);
    // This cross product is zero when looking along worldUp, so the top view passes (0, 0, -1)
    // instead. Eye (0, 0, 4) looking at the origin gives forward (0, 0, -1), right (1, 0, 0) and
    // up (0, 1, 0).
    V right = Unit(Cross(forward, worldUp));
    V up = Cross(right, forward);
    const double roll = rollDegrees * std::numbers::pi / 180;
    // Roll turns right and up about forward; the new right is kept aside because the new up is
    // computed from the old right.
    const V rolledRight = right * std::cos(roll) + up * std::sin(roll);
    up = up * std::cos(roll) - right * std::sin(roll);
    right = rolledRight;
    Camera camera;
    camera.position = F(eye);
    camera.right = F(right);
    camera.up = F(up);
    camera.forward = F(forward);
    return camera;
}

Matrix4 Placed(V offset, double scale = 1)
{
    Matrix4 m;
    // Column by column: the scale on the diagonal and the offset in elements 12 to 14.
    m.m = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, offset.x, offset.y, offset.z, 1};
    return m;
}

// ---- Models ----

u3d::Mesh Cube()
{
    u3d::Mesh mesh;
    // Bits 0, 1 and 2 of i pick the sign of x, y and z, so vertex 5 is (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        mesh.positions.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    // Two triangles per face, wound either way: the picture must not depend on it.
    mesh.triangles = {{0, 1, 3}, {0, 3, 2}, {4, 7, 5}, {4, 6, 7}, {0, 4, 5}, {0, 5, 1},
                      {2, 3, 7}, {2, 6, 7}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    return mesh;
}

u3d::Mesh UnitSphere(int rings = 24, int segments = 48)
{
    u3d::Mesh mesh;
    // rings + 1 rows of segments points from pole to pole; all points of a pole row coincide, so
    // triangles touching a pole have zero area. The defaults give 1200 positions and 2304
    // triangles.
    for (int ring = 0; ring <= rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const double theta = std::numbers::pi * ring / rings, phi = 2 * std::numbers::pi * segment / segments;
            mesh.positions.push_back(F({std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)}));
        }
    // Wraps the segment index so that the last column joins the first.
    auto at = [&](int ring, int segment) { return static_cast<std::uint32_t>(ring * segments + segment % segments); };
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            mesh.triangles.push_back({at(ring, segment), at(ring + 1, segment), at(ring + 1, segment + 1)});
            mesh.triangles.push_back({at(ring, segment), at(ring + 1, segment + 1), at(ring, segment + 1)});
        }
    return mesh;
}

/// A rectangle in the plane z = `z`, facing +Z, wound `reversed` or not.
u3d::Mesh Quad(double x0, double y0, double x1, double y1, double z, bool reversed = false)
{
    u3d::Mesh mesh;
    mesh.positions = {F({x0, y0, z}), F({x1, y0, z}), F({x1, y1, z}), F({x0, y1, z})};
    // Reversed winding swaps the last two corners of each triangle.
    mesh.triangles = reversed ? std::vector<std::array<std::uint32_t, 3>>{{0, 2, 1}, {0, 3, 2}}
                              : std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}};
    return mesh;
}

Instance Draw(GeometryKind kind, std::size_t resource, std::optional<Rgb> diffuse = std::nullopt, const Matrix4& world = {})
{
    Instance instance;
    instance.kind = kind;
    instance.resource = resource;
    instance.world = world;
    instance.diffuse = diffuse;
    return instance;
}

u3d::LineSet Lines(std::vector<Vec3> positions, std::vector<std::array<std::uint32_t, 2>> lines)
{
    u3d::LineSet set;
    set.positions = std::move(positions);
    set.lines = std::move(lines);
    return set;
}

u3d::PointSet Points(std::vector<Vec3> positions, std::vector<std::uint32_t> points)
{
    u3d::PointSet set;
    set.positions = std::move(positions);
    set.points = std::move(points);
    return set;
}

Scene OneMesh(u3d::Mesh mesh, const Matrix4& world = {}, std::optional<Rgb> diffuse = std::nullopt)
{
    Scene scene;
    scene.meshes.push_back(std::move(mesh));
    scene.instances.push_back(Draw(GeometryKind::Mesh, 0, diffuse, world));
    return scene;
}

void AddMesh(Scene& scene, u3d::Mesh mesh, std::optional<Rgb> diffuse, const Matrix4& world = {})
{
    scene.meshes.push_back(std::move(mesh));
    // The resource index is the mesh's place in scene.meshes, matching the index OneMesh gives its
    // first mesh.
    scene.instances.push_back(Draw(GeometryKind::Mesh, scene.meshes.size() - 1, diffuse, world));
}

// ---- Reading the picture ----

struct Pixel {
    int r = 0, g = 0, b = 0;
};

Pixel At(const Image& image, int x, int y)
{
    // Rows top to bottom, three bytes per pixel; there is no bounds check.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3;
    return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

Pixel Expected(const Rgb& c, double shade = 1)
{
    // Scales by shade, clamps to 0..1 and rounds to 0..255; 0.1f times 255 is just over 25.5 and
    // gives 26.
    auto channel = [&](float v) { return static_cast<int>(std::lround(std::clamp(v * shade, 0.0, 1.0) * 255)); };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

::testing::AssertionResult Near(const Pixel& actual, const Pixel& expected, int tolerance = 1)
{
    // Passes only when every channel is within tolerance; a failure message shows both pixels.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance
        && std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

bool IsBackground(const Image& image, int x, int y, const Pixel& background)
{
    const Pixel p = At(image, x, y);
    // Exact match, with no tolerance.
    return p.r == background.r && p.g == background.g && p.b == background.b;
}

struct Box {
    // Starts inverted, so a picture with nothing drawn keeps pixels at 0 and right and bottom at
    // -1.
    int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max(), right = -1, bottom = -1;
    long pixels = 0;
};

/// Where the picture differs from the background, and in how many pixels.
Box Drawn(const Image& image, const Pixel& background)
{
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!IsBackground(image, x, y, background)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                ++box.pixels;
            }
    return box;
}

/// Where a world point lands in the picture (continuous pixel coordinates, y down).
struct Projected {
    double x = 0, y = 0;
};

Projected Project(const Camera& camera, int width, int height, const V& world)
{
    const V d = world - D(camera.position);
    // The field of view and the orthographic span both apply across the smaller side of the
    // picture.
    const double smaller = std::min(width, height);
    const double across = Dot(d, D(camera.right)), upwards = Dot(d, D(camera.up));
    if (camera.orthographic) {
        // Span 4 on a 100 by 100 picture gives 25 pixels per unit, the figure several tests below
        // rely on.
        const double scale = smaller / camera.orthographicSpan;
        // Picture y grows downward, hence the minus.
        return {width / 2.0 + scale * across, height / 2.0 - scale * upwards};
    }
    // Focal length in pixels, so that half the field of view covers half the smaller side; points
    // are then divided by their depth along forward, which must be positive.
    const double focal = smaller / 2 / std::tan(camera.fieldOfViewDegrees / 2 * std::numbers::pi / 180);
    const double depth = Dot(d, D(camera.forward));
    return {width / 2.0 + focal * across / depth, height / 2.0 - focal * upwards / depth};
}

/// Area of the convex hull of the points (monotone chain).
double HullArea(std::vector<Projected> points)
{
    // Points sorted by x then y; the first pass builds the lower hull, dropping points that make
    // no left turn, so collinear ones go too.
    std::sort(points.begin(), points.end(), [](auto a, auto b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](Projected o, Projected a, Projected b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Projected> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The upper pass never pops below lower, one past the finished lower hull, and ends by pushing
    // the first point again.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    double area = 0;
    // Shoelace sum over consecutive hull points; the repeated first point closes the polygon.
    for (std::size_t i = 0; i + 1 < k; ++i)
        area += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
    return std::abs(area) / 2;
}

// Stands for the renderer's default background: tests that set none compare pixels against it.
const Rgb kBackground{0.4f, 0.4f, 0.5f};

// ---- The silhouette lands where the camera puts it ----

struct SilhouetteCase {
    std::string name;
    u3d::Mesh mesh;
    Matrix4 world;
    Camera camera;
    int width, height;
};

std::ostream& operator<<(std::ostream& out, const SilhouetteCase& c) { return out << c.name; }

Camera Orthographic(Camera camera, double span)
{
    camera.orthographic = true;
    camera.orthographicSpan = span;
    return camera;
}

Camera WithFieldOfView(Camera camera, double degrees)
{
    camera.fieldOfViewDegrees = degrees;
    return camera;
}

class Silhouette : public ::testing::TestWithParam<SilhouetteCase> {};

TEST_P(Silhouette, MatchesTheProjectedModel)
{
    const SilhouetteCase& c = GetParam();
    const Image image = u3d::RenderPoster(OneMesh(c.mesh, c.world), c.camera, {.width = c.width, .height = c.height});
    // Three bytes per pixel for the requested size.
    ASSERT_EQ(image.rgb.size(), static_cast<std::size_t>(c.width * c.height * 3));

    std::vector<Projected> corners;
    for (const Vec3& p : c.mesh.positions) {
        const auto& m = c.world.m;
        // Applies the column-major world matrix to each corner before projecting it.
        const V world{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                      m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
        corners.push_back(Project(c.camera, c.width, c.height, world));
    }
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const Projected& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const Box drawn = Drawn(image, Expected(kBackground));
    // The drawn box must match the floored projected extremes to within a pixel.
    EXPECT_NEAR(drawn.left, std::floor(left), 1);
    EXPECT_NEAR(drawn.right, std::floor(right), 1);
    EXPECT_NEAR(drawn.top, std::floor(top), 1);
    EXPECT_NEAR(drawn.bottom, std::floor(bottom), 1);
    // Pixels touched by the outline count in full: allow about one pixel along the perimeter.
    const double area = HullArea(corners);
    // Bounding-box perimeter, at least the hull's own, used as the allowance for partly covered
    // pixels.
    const double perimeter = 2 * ((right - left) + (bottom - top));
    EXPECT_NEAR(static_cast<double>(drawn.pixels), area, perimeter + 4) << "hull area " << area;
}

const V kOrigin{0, 0, 0};
const V kYUp{0, 1, 0};

// The cases view from several sides, roll the camera, move and scale the model, use a portrait
// picture where the width is the smaller side, and use orthographic views; the top view takes -Z
// as world up because it looks along Y.
INSTANTIATE_TEST_SUITE_P(
    Poster, Silhouette,
    ::testing::Values(
        SilhouetteCase{"CubeFromTheFront", Cube(), {}, LookAt({0, 0, 4}, kOrigin, kYUp), 200, 150},
        SilhouetteCase{"CubeFromFrontRightAbove", Cube(), {}, LookAt({2.5, 2, 3}, kOrigin, kYUp), 200, 150},
        SilhouetteCase{"CubeRolled", Cube(), {}, LookAt({2.5, 2, 3}, kOrigin, kYUp, 35), 200, 150},
        SilhouetteCase{"CubeOffCentreScaled", Cube(), Placed({1.2, -0.6, 0.4}, 1.5), LookAt({0, 0, 8}, kOrigin, kYUp), 240, 160},
        SilhouetteCase{"CubePortraitPicture", Cube(), {}, WithFieldOfView(LookAt({1, 1.5, 3}, kOrigin, kYUp), 45), 120, 200},
        SilhouetteCase{"CubeOrthographicTopView", Cube(), {}, Orthographic(LookAt({0, 5, 0}, kOrigin, {0, 0, -1}), 3), 160, 120},
        SilhouetteCase{"CubeOrthographicRolled", Cube(), Placed({0.3, 0.2, 0}),
                       Orthographic(LookAt({3, 1, 2}, kOrigin, kYUp, -50), 2.5), 150, 150},
        SilhouetteCase{"SphereOffCentre", UnitSphere(), Placed({-0.8, 0.5, -1}), LookAt({1, 0.5, 6}, kOrigin, kYUp), 220, 180}),
    [](const auto& info) { return info.param.name; });

// ---- Nothing but the background ----

struct EmptyCase {
    std::string name;
    Scene scene;
    Camera camera;
};

std::ostream& operator<<(std::ostream& out, const EmptyCase& c) { return out << c.name; }

class BackgroundOnly : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(BackgroundOnly, EveryPixelIsTheBackground)
{
    const Rgb background{0.1f, 0.2f, 0.3f};
    // The background option is set here, so the check also shows it is used.
    const Image image = u3d::RenderPoster(GetParam().scene, GetParam().camera, {.width = 64, .height = 48, .background = background});
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    const Box drawn = Drawn(image, Expected(background));
    EXPECT_EQ(drawn.pixels, 0);
    // (0.1, 0.2, 0.3) times 255 rounds to (26, 51, 77), hence the exact match.
    EXPECT_TRUE(Near(At(image, 0, 0), {26, 51, 77}, 0));
}

Camera NanCamera()
{
    Camera camera = LookAt({0, 0, 4}, kOrigin, kYUp);
    camera.position.x = std::numeric_limits<float>::quiet_NaN();
    return camera;
}

INSTANTIATE_TEST_SUITE_P(
    Poster, BackgroundOnly,
    ::testing::Values(EmptyCase{"EmptyScene", Scene{}, LookAt({0, 0, 4}, kOrigin, kYUp)},
                      EmptyCase{"CameraLookingAway", OneMesh(Cube()), LookAt({0, 0, 4}, {0, 0, 8}, kYUp)},
                      EmptyCase{"ModelBehindOrthographicCamera", OneMesh(Cube()), Orthographic(LookAt({0, 0, 4}, {0, 0, 8}, kYUp), 3)},
                      EmptyCase{"CameraWithNaNPosition", OneMesh(Cube()), NanCamera()},
                      EmptyCase{"FieldOfViewZero", OneMesh(Cube()), WithFieldOfView(LookAt({0, 0, 4}, kOrigin, kYUp), 0)},
                      EmptyCase{"OnlyDegenerateTriangles",
                                [] {
                                    u3d::Mesh mesh = Cube();
                                    // Repeated indices give triangles of zero area.
                                    mesh.triangles = {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}};
                                    mesh.positions.push_back({0.25f, 0.25f, 0.25f}); // on the line from 0 to 7
                                    // Positions 0, 7 and 8 lie on one line, so this triangle has
                                    // no area either.
                                    mesh.triangles.push_back({0, 7, 8});
                                    return OneMesh(mesh);
                                }(),
                                LookAt({0.1, 0.2, 4}, kOrigin, kYUp)},
                      EmptyCase{"IndicesOutOfRange",
                                [] {
                                    u3d::Mesh mesh = Cube();
                                    // Indices 8 and 100 are beyond the eight positions, and the
                                    // added instance names line set 3 in a scene without line
                                    // sets.
                                    mesh.triangles = {{0, 1, 8}, {100, 2, 3}};
                                    Scene scene = OneMesh(mesh);
                                    scene.instances.push_back(Draw(GeometryKind::LineSet, 3));
                                    return scene;
                                }(),
                                LookAt({0, 0, 4}, kOrigin, kYUp)}),
    [](const auto& info) { return info.param.name; });

// ---- Colours and shading ----

struct ShadeCase {
    std::string name;
    std::optional<Rgb> diffuse;
    double tiltDegrees; // the face turned about the vertical axis, away from the camera
    bool reversedWinding;
};

std::ostream& operator<<(std::ostream& out, const ShadeCase& c) { return out << c.name; }

class Shading : public ::testing::TestWithParam<ShadeCase> {};

TEST_P(Shading, DiffuseColourLitFromTheCamera)
{
    const ShadeCase& c = GetParam();
    const double tilt = c.tiltDegrees * std::numbers::pi / 180;
    Matrix4 turned;
    // Turns about Y in column-major form: with z = 0, x becomes cos(tilt) times x, and the quad's
    // normal leans away from +Z by tilt.
    turned.m = {std::cos(tilt), 0, -std::sin(tilt), 0, 0, 1, 0, 0, std::sin(tilt), 0, std::cos(tilt), 0, 0, 0, 0, 1};
    const Scene scene = OneMesh(Quad(-1, -1, 1, 1, 0, c.reversedWinding), turned, c.diffuse);
    // Orthographic, so the light meets the whole face at one angle.
    const Camera camera = Orthographic(LookAt({0, 0, 5}, kOrigin, kYUp), 4);
    const Image image = u3d::RenderPoster(scene, camera, {.width = 40, .height = 40});
    // The renderer's default colour stands in when the case gives none.
    const Rgb colour = c.diffuse.value_or(PosterOptions{}.defaultColor);
    // The expected shade is 0.25 plus 0.75 times the cosine of the tilt: 1 facing the camera,
    // 0.625 at 60 degrees, about 0.315 at 85; reversed winding must give the same.
    EXPECT_TRUE(Near(At(image, 20, 20), Expected(colour, 0.25 + 0.75 * std::cos(tilt))));
}

INSTANTIATE_TEST_SUITE_P(Poster, Shading,
                         ::testing::Values(ShadeCase{"NoColourIsLightGrey", std::nullopt, 0, false},
                                           ShadeCase{"NoColourBackFace", std::nullopt, 0, true},
                                           ShadeCase{"RedFacingTheCamera", Rgb{1, 0, 0}, 0, false},
                                           ShadeCase{"NoColourAtSixtyDegrees", std::nullopt, 60, false},
                                           ShadeCase{"ColourBackFaceAtSixtyDegrees", Rgb{0.2f, 0.4f, 0.6f}, 60, true},
                                           ShadeCase{"GrazingFaceKeepsTheAmbientShare", Rgb{1, 1, 1}, 85, false}),
                         [](const auto& info) { return info.param.name; });

// ---- Depth ----

class DepthOrder : public ::testing::TestWithParam<bool> {};

TEST_P(DepthOrder, NearRedQuadHidesFarBlueOne)
{
    Scene scene;
    const bool redFirst = GetParam();
    const auto addRed = [&] { AddMesh(scene, Quad(-1, -1, 1, 1, 0), Rgb{1, 0, 0}); };
    const auto addBlue = [&] { AddMesh(scene, Quad(-3, -3, 3, 3, -2), Rgb{0, 0, 1}); };
    // Adding the quads in both orders shows that depth, not drawing order, decides.
    if (redFirst) {
        addRed();
        addBlue();
    } else {
        addBlue();
        addRed();
    }
    const Image image = u3d::RenderPoster(scene, LookAt({0, 0, 5}, kOrigin, kYUp), {.width = 100, .height = 100});
    // Column 10 lies outside the red quad but inside the larger blue one.
    const Pixel centre = At(image, 50, 50), edge = At(image, 10, 50);
    EXPECT_GT(centre.r, 200);
    EXPECT_EQ(centre.b, 0);
    EXPECT_GT(edge.b, 200);
    EXPECT_EQ(edge.r, 0);
}

INSTANTIATE_TEST_SUITE_P(Poster, DepthOrder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RedDrawnFirst" : "BlueDrawnFirst"; });

TEST(Poster, OneResourceDrawnOncePerInstance)
{
    Scene scene = OneMesh(Cube(), Placed({-1.5, 0, 0}), Rgb{1, 0, 0});
    scene.instances.push_back(Draw(GeometryKind::Mesh, 0, Rgb{0, 0, 1}, Placed({1.5, 0, 0})));
    // 20 pixels per unit: the cubes cover columns 10 to 30 and 70 to 90.
    const Image image = u3d::RenderPoster(scene, Orthographic(LookAt({0, 0, 5}, kOrigin, kYUp), 5), {.width = 100, .height = 100});
    // A face square to the camera gets full shade, so its pure colour.
    EXPECT_TRUE(Near(At(image, 20, 50), {255, 0, 0}));
    EXPECT_TRUE(Near(At(image, 80, 50), {0, 0, 255}));
    EXPECT_TRUE(IsBackground(image, 50, 50, Expected(kBackground)));
}

// ---- Lines and points ----

struct LineCase {
    std::string name;
    double lineDepth;
    std::optional<double> quadDepth; // a grey quad behind or in front, if any
    bool visible;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }

class LinesAndPoints : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinesAndPoints, DrawnWhereNothingIsInFront)
{
    const LineCase& c = GetParam();
    Scene scene;
    scene.lineSets.push_back(Lines({F({-1, 0, c.lineDepth}), F({1, 0, c.lineDepth})}, {{0, 1}}));
    scene.pointSets.push_back(Points({F({1, 1, c.lineDepth})}, {0}));
    const Rgb lineColour{0, 1, 0}, pointColour{1, 1, 0};
    scene.instances.push_back(Draw(GeometryKind::LineSet, 0, lineColour));
    scene.instances.push_back(Draw(GeometryKind::PointSet, 0, pointColour));
    // The quad takes the default colour, so only depth can hide the green line.
    if (c.quadDepth)
        AddMesh(scene, Quad(-1.8, -1.8, 1.8, 1.8, *c.quadDepth), std::nullopt);
    // 25 pixels per unit: the line on row 50 from column 25 to 75, the point at (75, 25).
    const Image image = u3d::RenderPoster(scene, Orthographic(LookAt({0, 0, 5}, kOrigin, kYUp), 4), {.width = 100, .height = 100});
    for (int x : {27, 50, 73})
        EXPECT_EQ(Near(At(image, x, 50), Expected(lineColour)), c.visible) << "line at column " << x;
    EXPECT_EQ(Near(At(image, 75, 25), Expected(pointColour)), c.visible) << "point";
    // Row 47 is checked only without a quad, which would cover it.
    EXPECT_TRUE(IsBackground(image, 50, 47, Expected(kBackground)) || c.quadDepth) << "the line is at most 2 pixels wide";
}

INSTANTIATE_TEST_SUITE_P(Poster, LinesAndPoints,
                         ::testing::Values(LineCase{"Alone", 0, std::nullopt, true},
                                           LineCase{"InFrontOfAFace", 0.5, 0, true},
                                           LineCase{"LyingOnAFace", 0, 0, true},
                                           LineCase{"BehindAFace", -0.5, 0, false}),
                         [](const auto& info) { return info.param.name; });

// ---- Edges, bands and sizes ----

TEST(Poster, EdgeThroughAPixelsMiddleBlendsHalfAndHalf)
{
    // 25 pixels per unit: the right edge at x = 0.02 falls on pixel 50's middle.
    const Rgb white{1, 1, 1};
    const Scene scene = OneMesh(Quad(-3, -3, 0.02, 3, 0), {}, white);
    const Image image = u3d::RenderPoster(scene, Orthographic(LookAt({0, 0, 5}, kOrigin, kYUp), 4), {.width = 100, .height = 100});
    const Pixel full = Expected(white), background = Expected(kBackground);
    // At 25 pixels per unit the edge lands at picture x 50.5, the middle of pixel 50.
    EXPECT_TRUE(Near(At(image, 49, 50), full, 0));
    // Half of each channel's sum, rounded up.
    EXPECT_TRUE(Near(At(image, 50, 50), {(full.r + background.r + 1) / 2, (full.g + background.g + 1) / 2, (full.b + background.b + 1) / 2}));
    EXPECT_TRUE(Near(At(image, 51, 50), background, 0));
}

TEST(Poster, BandsGiveTheSamePictureAsOnePass)
{
    Scene scene = OneMesh(UnitSphere(), Placed({0.3, 0, 0}), Rgb{0.9f, 0.5f, 0.1f});
    scene.lineSets.push_back(Lines({{-2, -1, 1}, {2, 1.2f, 1}}, {{0, 1}}));
    scene.instances.push_back(Draw(GeometryKind::LineSet, 0));
    const Camera camera = LookAt({1, 2, 5}, kOrigin, kYUp, 10);
    const Image whole = u3d::RenderPoster(scene, camera, {.width = 90, .height = 67});
    // Band limits from one sample up to thousands split the picture differently; every split must
    // give identical bytes.
    for (std::size_t limit : {std::size_t{1}, std::size_t{400}, std::size_t{5000}}) {
        const Image banded = u3d::RenderPoster(scene, camera, {.width = 90, .height = 67, .bandSampleLimit = limit});
        EXPECT_EQ(banded.rgb, whole.rgb) << "band limit " << limit;
    }
    // Makes sure the compared picture is not almost all background.
    EXPECT_GT(Drawn(whole, Expected(kBackground)).pixels, 1000);
}

TEST(Poster, SizesOutOfRangeGiveAnEmptyImage)
{
    const Scene scene = OneMesh(Cube());
    // Zero and negative sizes, and a width far beyond what the renderer takes, all give an empty
    // image.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-3, 5}, {100000, 1}}) {
        const Image image = u3d::RenderPoster(scene, LookAt({0, 0, 4}, kOrigin, kYUp), {.width = width, .height = height});
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_TRUE(image.rgb.empty()) << width << " x " << height;
    }
}

// ---- Geometry at or behind the camera, far away, or not a number ----

TEST(Poster, FloorReachingBehindTheCameraStaysBelowTheHorizon)
{
    // The camera stands one unit above a floor that runs from behind it far to the front.
    const Scene scene = OneMesh(
        [] {
            u3d::Mesh floor;
            floor.positions = {{-100, -1, 100}, {100, -1, 100}, {100, -1, -100}, {-100, -1, -100}};
            floor.triangles = {{0, 1, 2}, {0, 2, 3}};
            return floor;
        }(),
        {}, Rgb{0, 1, 0});
    // Camera at the origin looking along -Z.
    const Image image = u3d::RenderPoster(scene, LookAt({0, 0, 0}, {0, 0, -1}, kYUp), {.width = 80, .height = 60});
    const Pixel background = Expected(kBackground);
    // The horizon lies 100 units ahead: a fraction of a pixel below the middle row.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_TRUE(IsBackground(image, x, y, background)) << x << ", " << y;
    // Rows 30 and 31, astride the horizon, are left unchecked; below them every pixel must be
    // floor: green with no red.
    for (int y = 32; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_TRUE(At(image, x, y).g > 50 && At(image, x, y).r == 0) << x << ", " << y;
}

enum class Outcome { FillsThePicture, Nothing, AnyPicture };

struct ExtremeCase {
    std::string name;
    std::vector<Vec3> corners; // one triangle
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const ExtremeCase& c) { return out << c.name; }

class ExtremeTriangles : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeTriangles, CutToThePictureWithoutSmearing)
{
    u3d::Mesh mesh;
    mesh.positions = GetParam().corners;
    mesh.triangles = {{0, 1, 2}};
    const Rgb white{1, 1, 1};
    // Every case uses the same camera, at the origin looking along -Z.
    const Image image = u3d::RenderPoster(OneMesh(mesh, {}, white), LookAt({0, 0, 0}, {0, 0, -1}, kYUp), {.width = 64, .height = 48});
    ASSERT_EQ(image.rgb.size(), std::size_t{64 * 48 * 3});
    const Box drawn = Drawn(image, Expected(kBackground));
    if (GetParam().outcome != Outcome::AnyPicture) {
        // FillsThePicture asks for all 3072 pixels and Nothing for none; AnyPicture only requires
        // the render to finish with a full-size image.
        EXPECT_EQ(drawn.pixels, GetParam().outcome == Outcome::FillsThePicture ? 64 * 48 : 0);
    }
}

constexpr float kHuge = 1e30f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Poster, ExtremeTriangles,
    ::testing::Values(ExtremeCase{"HugeInFront", {{-1e7f, -1e7f, -10}, {1e7f, -1e7f, -10}, {0, 1e7f, -10}}, Outcome::FillsThePicture},
                      ExtremeCase{"BeyondFixedPointAfterProjection", {{-1e12f, -1e12f, -1}, {1e12f, -1e12f, -1}, {0, 1e12f, -1}},
                                  Outcome::FillsThePicture},
                      // Cut points of edges this long are off by more than the picture: only no harm is asked.
                      ExtremeCase{"NearTheLimitOfFloats", {{-kHuge, -kHuge, -1}, {kHuge, -kHuge, -1}, {0, kHuge, -1}}, Outcome::AnyPicture},
                      ExtremeCase{"CrossingTheCameraPlane", {{-1e4f, -1e4f, 5}, {1e4f, -1e4f, 5}, {0, 1e4f, -1e4f}}, Outcome::FillsThePicture},
                      ExtremeCase{"WhollyBehind", {{-1e4f, -1e4f, 5}, {1e4f, -1e4f, 5}, {0, 1e4f, 1}}, Outcome::Nothing},
                      ExtremeCase{"OffToTheSide", {{1e6f, 0, -1}, {2e6f, 0, -1}, {1e6f, 1e6f, -1}}, Outcome::Nothing},
                      ExtremeCase{"NaNCorner", {{-1e7f, -1e7f, -10}, {1e7f, -1e7f, -10}, {0, kNaN, -10}}, Outcome::Nothing},
                      ExtremeCase{"InfiniteCorner", {{-1e7f, -1e7f, -10}, {1e7f, -1e7f, -10}, {0, kInf, -10}}, Outcome::Nothing}),
    [](const auto& info) { return info.param.name; });

TEST(Poster, NonFiniteInputDropsOnlyWhatItTouches)
{
    Scene scene;
    u3d::Mesh mesh = Quad(-1, -1, 1, 1, 0);
    mesh.positions.push_back({kNaN, 0, 0});
    // Only the triangle using the NaN position should drop; the quad's own two triangles keep the
    // centre red.
    mesh.triangles.push_back({0, 4, 2});
    AddMesh(scene, mesh, Rgb{1, 0, 0});
    Matrix4 broken = Placed({0, 0, 1});
    // A NaN y scale makes every transformed point of this quad non-finite, so it must vanish
    // instead of hiding the red quad from z = 1.
    broken.m[5] = kNaN;
    AddMesh(scene, Quad(-3, -3, 3, 3, 1), Rgb{0, 0, 1}, broken); // would hide the red quad
    // Both lines touch the infinite middle position.
    scene.lineSets.push_back(Lines({{-1, 0, 2}, {kInf, 0, 2}, {1, 0, 2}}, {{0, 1}, {1, 2}}));
    scene.instances.push_back(Draw(GeometryKind::LineSet, 0));
    scene.pointSets.push_back(Points({{kNaN, kNaN, kNaN}}, {0}));
    scene.instances.push_back(Draw(GeometryKind::PointSet, 0));
    const Camera camera = LookAt({0, 0, 5}, kOrigin, kYUp);
    const Image image = u3d::RenderPoster(scene, camera, {.width = 100, .height = 100});
    const Pixel centre = At(image, 50, 50);
    EXPECT_TRUE(centre.r > 200 && centre.g == 0 && centre.b == 0) << centre.r << ", " << centre.g << ", " << centre.b;
    // The framing camera must pass over the non-finite points and still frame what remains.
    const Image framed = u3d::RenderPoster(scene, u3d::FramingCamera(scene, 1), {.width = 100, .height = 100});
    EXPECT_GT(Drawn(framed, Expected(kBackground)).pixels, 100);
}

// ---- Cameras ----

TEST(FramingCamera, ShowsTheWholeModelFromFrontRightAndAbove)
{
    Scene scene = OneMesh(Cube(), Placed({10, -5, 3}, 2));
    AddMesh(scene, UnitSphere(), std::nullopt, Placed({13, -4, 2}, 0.5));
    const int width = 220, height = 130;
    // The aspect ratio is width over height.
    const Camera camera = u3d::FramingCamera(scene, double{width} / height);
    // All three negative: the camera looks from the +x, +y, +z side, front right and above.
    EXPECT_LT(camera.forward.x, 0);
    EXPECT_LT(camera.forward.y, 0);
    EXPECT_LT(camera.forward.z, 0);
    EXPECT_GT(camera.up.y, 0);
    EXPECT_NEAR(Dot(D(camera.right), D(camera.up)), 0, 1e-6);
    EXPECT_NEAR(Dot(D(camera.right), D(camera.forward)), 0, 1e-6);
    // right equals up crossed with minus forward, so the basis is right-handed.
    EXPECT_NEAR(Dot(D(camera.right), Cross(D(camera.up), D(camera.forward) * -1)), 1, 1e-6);

    const Box drawn = Drawn(u3d::RenderPoster(scene, camera, {.width = width, .height = height}), Expected(kBackground));
    // The model must not touch any edge of the picture.
    EXPECT_GT(drawn.top, 0);
    EXPECT_LT(drawn.bottom, height - 1);
    EXPECT_GT(drawn.left, 0);
    EXPECT_LT(drawn.right, width - 1);
    EXPECT_GT(drawn.bottom - drawn.top, height / 3) << "the model fills a good part of the picture";
}

TEST(FramingCamera, EmptySceneGivesAUsableCamera)
{
    const Camera camera = u3d::FramingCamera(Scene{}, 1.5);
    EXPECT_TRUE(std::isfinite(camera.position.x) && std::isfinite(camera.position.y) && std::isfinite(camera.position.z));
    EXPECT_NEAR(Dot(D(camera.forward), D(camera.forward)), 1, 1e-6);
}

struct FileViewCase {
    std::string name;
    Matrix4 world;
    V position, right, up, forward;
};

std::ostream& operator<<(std::ostream& out, const FileViewCase& c) { return out << c.name; }

class FileView : public ::testing::TestWithParam<FileViewCase> {};

TEST_P(FileView, LooksAlongLocalMinusZWithLocalYUp)
{
    const FileViewCase& c = GetParam();
    u3d::View view;
    view.world = c.world;
    const Camera camera = u3d::FileCamera(view);
    for (const auto& [actual, expected] : {std::pair{camera.position, c.position}, std::pair{camera.right, c.right},
                                           std::pair{camera.up, c.up}, std::pair{camera.forward, c.forward}}) {
        EXPECT_NEAR(actual.x, expected.x, 1e-6);
        EXPECT_NEAR(actual.y, expected.y, 1e-6);
        EXPECT_NEAR(actual.z, expected.z, 1e-6);
    }
}

Matrix4 TurnedAboutY(double degrees, V offset, double scale)
{
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a) * scale, s = std::sin(a) * scale;
    Matrix4 m;
    // The same turn about Y as in the shading test, with a uniform scale and an offset.
    m.m = {c, 0, -s, 0, 0, scale, 0, 0, s, 0, c, 0, offset.x, offset.y, offset.z, 1};
    return m;
}

// For TurnedAndScaled the columns (0, 0, -2), (0, 2, 0) and (2, 0, 0) give right (0, 0, -1), up
// (0, 1, 0) and forward the negated third, (-1, 0, 0); the scale drops out and the translation
// column gives the position.
INSTANTIATE_TEST_SUITE_P(Poster, FileView,
                         ::testing::Values(FileViewCase{"Translated", Placed({1, 2, 10}), {1, 2, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                                           FileViewCase{"TurnedAndScaled", TurnedAboutY(90, {10, 0, 0}, 2), {10, 0, 0},
                                                        {0, 0, -1}, {0, 1, 0}, {-1, 0, 0}}),
                         [](const auto& info) { return info.param.name; });

TEST(FileView, VerticalNumbersConvertedForAPortraitPicture)
{
    u3d::View view;
    view.fieldOfViewDegrees = 60;
    view.orthographicHeight = 10;
    // At aspect 2 the height is the smaller side, so the file's vertical numbers stand.
    const Camera landscape = u3d::FileCamera(view, 2.0);
    EXPECT_DOUBLE_EQ(landscape.fieldOfViewDegrees, 60);
    EXPECT_DOUBLE_EQ(landscape.orthographicSpan, 10);
    // At aspect 0.5 the width, half the height, is the smaller side, so the tangent of the half
    // angle and the span are both halved: 10 becomes 5.
    const Camera portrait = u3d::FileCamera(view, 0.5);
    EXPECT_NEAR(std::tan(portrait.fieldOfViewDegrees / 2 * std::numbers::pi / 180), std::tan(std::numbers::pi / 6) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(portrait.orthographicSpan, 5);
}

} // namespace
