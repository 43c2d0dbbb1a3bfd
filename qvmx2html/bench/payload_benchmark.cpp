// Throughput of the payload steps on random bytes, in memory: each encoder through every
// instruction set this processor offers, on one model block (what the program encodes at a
// time, in cache) and on 64 MiB (bound by memory), and the whole data block as the program
// writes it (read in blocks, encoded on a second thread, escaped and framed) into a sink that
// keeps nothing; a plain memcpy of 64 MiB is the yardstick.
//   build/qvmx2html/bench/qvmx2html_payload_benchmark [--benchmark_filter=...]

#include "Base122.h"
#include "Base64.h"
#include "Payload.h"

#include "Output.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 64 << 20;

const std::vector<unsigned char>& randomBytes()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(kSize);
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const std::uint64_t v = random();
            std::memcpy(&b[i], &v, 8);
        }
        return b;
    }();
    return bytes;
}

void Memcpy(benchmark::State& state)
{
    const auto& in = randomBytes();
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// state.range(0): bytes encoded per call.
void Base122Encode(benchmark::State& state, SimdLevel level)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const unsigned char* in = randomBytes().data();
    std::vector<unsigned char> out(Base122::maxEncodedLength(size));
    for (auto _ : state)
        benchmark::DoNotOptimize(Base122::encodeFileWith(level, in, static_cast<std::int64_t>(size), out.data()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Base64Encode(benchmark::State& state, SimdLevel level)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const unsigned char* in = randomBytes().data();
    std::vector<char> out(Base64::encodedLength(size));
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64::EncodeWith(level, in, size, out.data(), out.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

class MemoryModel : public ModelSource {
public:
    std::uint64_t size() const override { return randomBytes().size(); }
    void rewind() override { offset_ = 0; }
    void read(unsigned char* out, std::size_t length) override
    {
        std::memcpy(out, randomBytes().data() + offset_, length);
        offset_ += length;
    }

private:
    std::size_t offset_ = 0;
};

class CountingOutput : public QV::Template::Output {
public:
    void print(const std::string& text) override { total += text.size(); }
    void write(const char* data, std::size_t size) override
    {
        benchmark::DoNotOptimize(data);
        total += size;
    }
    std::size_t total = 0;
};

// As the page gets it, without the file: wall time, both threads.
void DataBlock(benchmark::State& state, bool base64)
{
    MemoryModel model;
    for (auto _ : state) {
        CountingOutput output;
        writeDataBlock(model, PayloadSettings{base64, 1, 20971520}, output);
        benchmark::DoNotOptimize(output.total);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(model.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Memcpy", Memcpy)->Unit(benchmark::kMillisecond);
    for (const SimdLevel level : {SimdLevel::Plain, SimdLevel::Avx2, SimdLevel::Avx512Vbmi}) {
        if (level > simdLevel())
            continue;
        const std::string name = simdLevelName(level);
        for (const std::int64_t size : {static_cast<std::int64_t>(kModelBlock), static_cast<std::int64_t>(kSize)}) {
            benchmark::RegisterBenchmark(("Base122Encode/" + name).c_str(), Base122Encode, level)->Arg(size)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Base64Encode/" + name).c_str(), Base64Encode, level)->Arg(size)->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("DataBlock/Base122", DataBlock, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DataBlock/Base64", DataBlock, true)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
