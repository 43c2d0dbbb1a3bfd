// Rendering a page whose "QVMX" value is hundreds of megabytes: throughput, and peak memory
// as a multiple of the value's size (a held value counts once; printing it into an in-memory
// page counts once more; anything above that is a copy the engine should not make). The last
// case is how the page generator renders: the value produced while rendering, the page
// written to a file as it comes, so neither is ever held.
#include "LoaderFile.h"
#include "OutputFile.h"
#include "OutputString.h"
#include "Template.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace QV::Template;

constexpr std::size_t MiB = std::size_t{1} << 20;

/// Peak resident set size of this process in bytes (VmHWM).
double peakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    return 0.0;
}

/// Starts a new peak measurement from the current resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// A page template like the viewer's, written to a scratch file and loaded from there.
class Page {
public:
    explicit Page(std::size_t valueSize)
        : file(std::filesystem::temp_directory_path() / ("qv_template_bench_" + std::to_string(getpid()) + ".html"))
    {
        std::ofstream(file, std::ios::binary)
            << "<!DOCTYPE html>\n<html><head><script>{{ FEATUREEDGE }}</script>\n{{ ENCODING }}\n"
               "<script id=\"data\">{{ QVMX }}</script></head><body></body></html>\n";
        root.load(file.c_str());
        std::string value(valueSize, 'Q');
        root.set("QVMX", std::move(value));
        root.set("FEATUREEDGE", std::string(64 * 1024, 'f'));
        root.set("ENCODING", "<script>var encoding = 'base122';</script>");
    }
    ~Page() { std::filesystem::remove(file); }

    const Template& tree() const { return root; }
    Template& values() { return root; }

private:
    std::filesystem::path file;
    LoaderFile loader;
    Template root{loader};
};

void report(benchmark::State& state, std::size_t valueSize, std::size_t pageSize)
{
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pageSize));
    const double peak = peakResident();
    state.counters["peak_MiB"] = peak / MiB;
    state.counters["peak_per_value"] = peak / static_cast<double>(valueSize);
}

/// Renders a page with a value of state.range(0) MiB once per iteration; renderOnce
/// returns the size of the page it produced.
template <typename RenderOnce>
void measureRender(benchmark::State& state, RenderOnce renderOnce)
{
    const std::size_t valueSize = static_cast<std::size_t>(state.range(0)) * MiB;
    const Page page(valueSize);
    resetPeak();
    std::size_t pageSize = 0;
    for (auto _ : state)
        pageSize = renderOnce(page.tree());
    report(state, valueSize, pageSize);
}

/// Walking the tree only: the value must not be copied at all.
void BM_RenderCountOnly(benchmark::State& state)
{
    measureRender(state, [](const Template& tree) {
        OutputLength length;
        tree.render(length);
        benchmark::DoNotOptimize(length.length());
        return length.length();
    });
}

/// The page collected in an OutputString sized first (a counting render), then taken by move.
void BM_RenderToString(benchmark::State& state)
{
    measureRender(state, [](const Template& tree) {
        OutputLength length;
        tree.render(length);
        OutputString output;
        output.reserve(length.length());
        tree.render(output);
        const std::string text = output.take();
        benchmark::DoNotOptimize(text.data());
        return text.size();
    });
}

/// For comparison: the same sink seen only as an Output, so its buffer grows as it goes
/// and the page is moved once more when it outgrows its capacity.
void BM_RenderToUnsizedString(benchmark::State& state)
{
    measureRender(state, [](const Template& tree) {
        OutputString output;
        tree.render(static_cast<Output&>(output));
        const std::string text = output.take();
        benchmark::DoNotOptimize(text.data());
        return text.size();
    });
}

/// The value produced in pieces of 1 MiB while rendering, the page written to a scratch file
/// as it renders: peak memory stays near the size of one piece whatever the value's size.
void BM_RenderProducedToFile(benchmark::State& state)
{
    const std::size_t valueSize = static_cast<std::size_t>(state.range(0)) * MiB;
    Page page(0);
    const std::string piece(MiB, 'Q');
    page.values().set("QVMX", [&piece, valueSize](Output& output) {
        for (std::size_t done = 0; done < valueSize; done += piece.size())
            output.write(piece.data(), piece.size());
    });
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qv_template_bench_page_" + std::to_string(getpid()) + ".html");
    resetPeak();
    std::size_t pageSize = 0;
    for (auto _ : state) {
        OutputFile output(file.c_str());
        page.tree().render(output);
        output.flush();
        pageSize = static_cast<std::size_t>(std::filesystem::file_size(file));
    }
    std::filesystem::remove(file);
    report(state, valueSize, pageSize);
}

BENCHMARK(BM_RenderCountOnly)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderToString)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderToUnsizedString)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderProducedToFile)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
