// The poster's cost on large models at the size the report draws it (2200 x 1300 pixels):
// a sphere of about a million triangles filling the view, the same sphere small in the
// view (cost per triangle, few samples), and the picture of an empty scene (the fixed cost
// of clearing and averaging the samples). Run the million-triangle cases on their own
// (--benchmark_filter) to read their own peak memory.
#include "Poster.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <numbers>

namespace {

/// A latitude-longitude sphere of 2 * rings * segments triangles (less the poles' slivers).
u3d::Scene Sphere(int rings, int segments)
{
    u3d::Scene scene;
    u3d::Mesh& mesh = scene.meshes.emplace_back();
    for (int ring = 0; ring <= rings; ++ring) {
        const double theta = std::numbers::pi * ring / rings;
        for (int segment = 0; segment < segments; ++segment) {
            const double phi = 2 * std::numbers::pi * segment / segments;
            mesh.positions.push_back({static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::cos(theta)),
                                      static_cast<float>(std::sin(theta) * std::sin(phi))});
        }
    }
    auto at = [&](int ring, int segment) { return static_cast<std::uint32_t>(ring * segments + segment % segments); };
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            mesh.triangles.push_back({at(ring, segment), at(ring + 1, segment), at(ring + 1, segment + 1)});
            mesh.triangles.push_back({at(ring, segment), at(ring + 1, segment + 1), at(ring, segment + 1)});
        }
    scene.instances.emplace_back().diffuse = u3d::Rgb{0.7f, 0.3f, 0.2f};
    return scene;
}

constexpr int kWidth = 2200, kHeight = 1300;

void Render(benchmark::State& state, const u3d::Scene& scene, const u3d::Camera& camera)
{
    const u3d::PosterOptions options{.width = kWidth, .height = kHeight};
    std::size_t triangles = 0;
    for (const auto& mesh : scene.meshes)
        triangles += mesh.triangles.size();
    for (auto _ : state) {
        u3d::Image image = u3d::RenderPoster(scene, camera, options);
        benchmark::DoNotOptimize(image.rgb.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    // The process's peak so far: the scene, the picture and the sample buffers of the largest run.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles));
}

void BM_MillionTrianglesFillingTheView(benchmark::State& state)
{
    const u3d::Scene scene = Sphere(500, 1000);
    Render(state, scene, u3d::FramingCamera(scene, double{kWidth} / kHeight));
}

void BM_MillionTrianglesSmallInTheView(benchmark::State& state)
{
    const u3d::Scene scene = Sphere(500, 1000);
    u3d::Camera camera = u3d::FramingCamera(scene, double{kWidth} / kHeight);
    // The sphere sits at the origin: ten times as far away, a tenth as large.
    camera.position = {camera.position.x * 10, camera.position.y * 10, camera.position.z * 10};
    Render(state, scene, camera);
}

void BM_EmptyScene(benchmark::State& state)
{
    Render(state, u3d::Scene{}, u3d::Camera{});
}

} // namespace

BENCHMARK(BM_MillionTrianglesFillingTheView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionTrianglesSmallInTheView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyScene)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
