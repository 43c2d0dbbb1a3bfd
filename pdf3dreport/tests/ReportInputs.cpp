/*
 * Sets up each program test: copies the model and writes the parameter and views files under a
 * scratch folder, then starts the built program on them with a trimmed environment. It can also
 * write an oversized model whose header states its size, and build a German locale that the
 * started programs pick up.
 */
#include "ReportInputs.h"

#include <iostream>

#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

ReportInputs::ReportInputs(const std::string& paramsText, const std::optional<std::string>& viewsText,
                           const std::string& example)
{
    fs::copy_file(fs::path(PDF3DREPORT_EXAMPLES) / example, model);
    qv_testing::writeFile(params, paramsText);
    // The profile folder must exist before the views file inside it is written.
    fs::create_directory(profile);
    if (viewsText)
        qv_testing::writeFile(views, *viewsText);
}

qv_testing::RunResult ReportInputs::Run(const std::vector<std::string>& args, const std::string& program) const
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    qv_testing::RunOptions options;
    options.env = HostEnvironment();
    qv_testing::RunResult result = qv_testing::run(program, argv, options);
    // Nothing here checks standard error, but a sanitizer's report there must still be seen.
    std::cerr << result.err;
    return result;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        // The name is the text before the first '='; an entry with no '=' is compared whole.
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "XDG_RUNTIME_DIR" && name != "QT_QPA_PLATFORM")
            env.push_back(variable);
    }
    // Extras follow the filtered entries, so DISPLAY=:97 from HostEnvironment takes the place of
    // the dropped DISPLAY.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

void WriteLargeModel(const fs::path& path, std::uint64_t size)
{
    // Block type "U3D\0", data size 24, no metadata; version, profile, declaration size,
    // the file's size (64 bits), character encoding 106; all little-endian.
    std::string header("U3D\0", 4);
    auto add = [&header](std::uint64_t value, int bytes) {
        // Writes the lowest byte first: add(24, 4) appends 18 00 00 00.
        for (int i = 0; i < bytes; ++i, value >>= 8)
            header.push_back(static_cast<char>(value & 0xFF));
    };
    add(24, 4);
    add(0, 4);
    add(256, 4);
    add(0, 4);
    // The header is 36 bytes: the 4-byte tag, five 4-byte fields, the 8-byte size, and the 4-byte
    // encoding.
    add(36, 4);
    add(size, 8);
    add(106, 4);
    qv_testing::writeFile(path, header);
    // Grows the file to `size` bytes of zeros; a size under 36 would cut the header.
    fs::resize_file(path, size);
}

GermanLocale::GermanLocale()
{
    // The exit status is ignored; whether the compiled locale folder exists decides instead.
    qv_testing::run("/usr/bin/localedef", {"/usr/bin/localedef", "-i", "de_DE", "-f", "ISO-8859-1", m_dir / "de_DE"});
    if (!fs::exists(m_dir / "de_DE"))
        return;
    // Both variables are set only when the locale was built, so available() reports whether it is
    // in use.
    m_path.emplace("LOCPATH", m_dir.path().string());
    m_all.emplace("LC_ALL", "de_DE");
}

} // namespace testsupport
