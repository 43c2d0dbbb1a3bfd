// Throughput of the payload steps on random bytes: the two encoders, the whole single-chunk
// encoding as the program does it (read into the chunk, encode in place), and the data block
// with its markup screening; a plain memcpy of the same size is the yardstick.
//   build/qvmx2html/qvmx2html_payload_benchmark [--benchmark_filter=...]

#include "Base122.h"
#include "Base64.h"
#include "Payload.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<unsigned char>& randomBytes(std::size_t n)
{
    static std::vector<unsigned char> bytes;
    if (bytes.size() != n) {
        bytes.resize(n);
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            const std::uint64_t v = random();
            std::memcpy(&bytes[i], &v, 8);
        }
    }
    return bytes;
}

void Memcpy(benchmark::State& state)
{
    const auto& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void Base122Encode(benchmark::State& state)
{
    const auto& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> out(Base122::maxEncodedLength(in.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(Base122::encodeFile(in.data(), static_cast<std::int64_t>(in.size()), out.data()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void Base64Encode(benchmark::State& state)
{
    const auto& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out(Base64::encodedLength(in.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64::Encode(in.data(), in.size(), out.data(), out.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// Fresh buffers every time, as in a run: includes the page faults of the chunk's memory.
void EncodeModelInPlaceAndFrame(benchmark::State& state)
{
    const auto& in = randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        EncodedModel model = encodeModel(in.size(), [&](unsigned char* into) { std::memcpy(into, in.data(), in.size()); });
        std::string block = buildDataBlock(std::move(model.chunks));
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

constexpr std::int64_t kSize = 64 << 20;

} // namespace

BENCHMARK(Memcpy)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(Base122Encode)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Encode)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeModelInPlaceAndFrame)->Arg(kSize)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
