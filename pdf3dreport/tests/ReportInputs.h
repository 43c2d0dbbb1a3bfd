#pragma once

// The program tests' one set-up: the inputs the host leaves for a report run, in a scratch
// folder, and the built program started on them as the host starts it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "ScopedEnv.h"
#include "ScratchFiles.h"

namespace testsupport {

/// A parameter file as the host writes it: one result block with a three-colour legend, two
/// result lines and a frame line; a font size and labels with decimal points.
inline const std::string kParams =
    "Bracket assembly\n0 0 0 0 0 0 0 0\nHelvetica\n10.5\n1\n2\n0 0 1 1 0 0\n3\n0.0 0.5 1.0\n2\nDisplacement\n"
    "Time 1.0\n1\nFrame 5\n";
/// A parameter file with no result block: no legend, no frame information.
inline const std::string kNoBlocks = "Bracket assembly\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n";
/// A views file with no view.
inline const std::string kNoViews = "0\n";

/// The model (a copy of an example file), the parameter file, and the views file in the
/// profile folder, under a fresh scratch folder; the report is to be written beside them.
struct ReportInputs
{
    /// `viewsText` nullopt leaves the profile folder without a views file.
    explicit ReportInputs(const std::string& paramsText, const std::optional<std::string>& viewsText = kNoViews,
                          const std::string& example = "box.u3d");

    /// Model, parameter file, report and profile folder: the arguments the host passes.
    std::vector<std::string> Args() const { return {model, params, pdf, profile}; }

    /// Starts `program` (the built pdf3dreport unless given) with `args` in the test's working
    /// directory and the environment of a desktop session whose X server is gone (see
    /// HostEnvironment); what it writes on standard error is passed on.
    qv_testing::RunResult Run(const std::vector<std::string>& args, const std::string& program = PDF3DREPORT_EXE) const;
    qv_testing::RunResult Run() const { return Run(Args()); }

    qv_testing::ScratchDir dir;
    std::filesystem::path model = dir / "model.u3d";
    std::filesystem::path params = dir / "params.txt";
    std::filesystem::path pdf = dir / "report.pdf";
    std::filesystem::path profile = dir / "profile";
    std::filesystem::path views = profile / "_zqt_pdf_views_temp_.txt";
};

/// The test's own environment without what selects or feeds the toolkit's platform (DISPLAY,
/// WAYLAND_DISPLAY, XDG_RUNTIME_DIR, QT_QPA_PLATFORM), plus `extra`.
std::vector<std::string> Environment(const std::vector<std::string>& extra);

/// What a host started from a desktop session meets at worst: DISPLAY naming no X server (a
/// closed ssh -X session leaves one; no server listens on display 97 here) and no
/// XDG_RUNTIME_DIR.
inline std::vector<std::string> HostEnvironment() { return Environment({"DISPLAY=:97"}); }

/// Writes a valid U3D model of `size` bytes (at least 36): a file header that states the
/// size, then zeros (left as a hole in the file, so that a large model is made at once).
void WriteLargeModel(const std::filesystem::path& path, std::uint64_t size);

/// Builds a German locale (decimal comma) in a scratch folder and selects it for the
/// programs started while the object lives.
class GermanLocale
{
public:
    GermanLocale();
    bool available() const { return m_path.has_value(); }

private:
    qv_testing::ScratchDir m_dir;
    std::optional<qv_testing::ScopedEnv> m_path;
    std::optional<qv_testing::ScopedEnv> m_all;
};

} // namespace testsupport
