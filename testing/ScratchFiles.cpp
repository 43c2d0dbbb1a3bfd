/*
 * Makes uniquely named temporary folders that vanish with their content, and reads or writes whole
 * files as raw bytes.
 */
#include "ScratchFiles.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace qv_testing {

ScratchDir::ScratchDir()
{
    // A name no other test process (ctest -j) or earlier left-over holds.
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false for a name already taken, so up to 100 random names are tried
    // before giving up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_path = base / ("qv-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(m_path))
            return;
    }
    throw std::runtime_error("no fresh scratch folder under " + base.string());
}

ScratchDir::~ScratchDir()
{
    // The error_code form keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace qv_testing
