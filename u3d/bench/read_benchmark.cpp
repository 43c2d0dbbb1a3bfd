// Reading the test files from memory: the time a whole read takes (blocks, decoding,
// assembly) and the triangles read per second.
#include <benchmark/benchmark.h>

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

BENCHMARK_CAPTURE(ReadFixture, box, "box.u3d");
BENCHMARK_CAPTURE(ReadFixture, GetSubgraphBound, "GetSubgraphBound.u3d");
BENCHMARK_CAPTURE(ReadFixture, sphere_shading, "sphere_shading.u3d");
BENCHMARK_CAPTURE(ReadFixture, shading, "shading.u3d");

} // namespace

BENCHMARK_MAIN();
