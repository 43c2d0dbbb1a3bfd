#pragma once

// Helpers shared by the report writer's tests: scratch folders, whole-file
// reads and writes, running the built program, and reading its PDF.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace testsupport {

/// A fresh folder under the system's temporary directory, removed with its content.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

struct ProcessResult
{
    int status = -1;     // exit status, or -1 when the process did not exit normally
    std::string output;  // standard output
};

/// Runs a program with the given arguments (no shell) and collects its standard output.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args);

/// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

/// Builds a German locale (decimal comma) in a scratch folder and selects it for
/// the programs started while the object lives.
class GermanLocale
{
public:
    GermanLocale();
    bool available() const { return m_path.has_value(); }

private:
    ScratchDir m_dir;
    std::optional<ScopedEnv> m_path;
    std::optional<ScopedEnv> m_all;
};

/// The written report, opened with libqpdf.
struct Report
{
    explicit Report(const std::filesystem::path& path);
    QPDF pdf;
    QPDFObjectHandle page;        // the only page
    QPDFObjectHandle annotation;  // the 3D annotation, null when there is none
    /// The rectangle of the 3D annotation as left, bottom, right, top.
    std::vector<double> rect() const;
};

/// The numbers of a PDF array.
std::vector<double> Numbers(QPDFObjectHandle array);

} // namespace testsupport
