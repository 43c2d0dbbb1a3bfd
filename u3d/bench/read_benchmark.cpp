// Reading the test files from memory: the time a whole read takes (blocks, decoding,
// assembly) and the triangles read per second. With U3D_BENCH_FILE naming a file (a sphere
// of u3d_make_model, say), also ReadScene on that file, with the process's peak resident
// memory: run it alone (--benchmark_filter=file) to read the file's own peak.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Reader.h"

namespace {

void ReadFixture(benchmark::State& state, const char* name)
{
    std::ifstream in(std::string(U3D_TEST_DATA) + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t triangles = 0;
    for (auto _ : state) {
        const u3d::ReadResult result = u3d::ReadSceneFromMemory(bytes.data(), bytes.size());
        if (!result.Ok()) {
            state.SkipWithError(result.error.Text().c_str());
            return;
        }
        for (const auto& mesh : result.scene->meshes)
            triangles += mesh.triangles.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["triangles"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void ReadFile(benchmark::State& state, const std::string& path)
{
    std::size_t triangles = 0, positions = 0;
    for (auto _ : state) {
        const u3d::ReadResult result = u3d::ReadScene(path);
        if (!result.Ok()) {
            state.SkipWithError(result.error.Text().c_str());
            return;
        }
        triangles = positions = 0;
        for (const auto& mesh : result.scene->meshes) {
            triangles += mesh.triangles.size();
            positions += mesh.positions.size();
        }
        benchmark::DoNotOptimize(result);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["positions"] = static_cast<double>(positions);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

[[maybe_unused]] const bool kFileRegistered = [] {
    if (const char* path = std::getenv("U3D_BENCH_FILE"))
        benchmark::RegisterBenchmark("ReadFile/file", ReadFile, std::string(path))->Unit(benchmark::kMillisecond);
    return true;
}();

BENCHMARK_CAPTURE(ReadFixture, box, "box.u3d");
BENCHMARK_CAPTURE(ReadFixture, GetSubgraphBound, "GetSubgraphBound.u3d");
BENCHMARK_CAPTURE(ReadFixture, sphere_shading, "sphere_shading.u3d");
BENCHMARK_CAPTURE(ReadFixture, shading, "shading.u3d");

} // namespace

BENCHMARK_MAIN();
