#pragma once

// Scratch folders and whole-file reads and writes for the test suites.

#include <filesystem>
#include <string>

namespace qv_testing {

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

/// The file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
/// Replaces the file's content with `bytes`.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace qv_testing
