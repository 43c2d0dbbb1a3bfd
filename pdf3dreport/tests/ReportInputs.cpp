#include "ReportInputs.h"

#include <iostream>

namespace testsupport {

namespace fs = std::filesystem;

ReportInputs::ReportInputs(const std::string& paramsText, const std::optional<std::string>& viewsText,
                           const std::string& example)
{
    fs::copy_file(fs::path(PDF3DREPORT_EXAMPLES) / example, model);
    qv_testing::writeFile(params, paramsText);
    fs::create_directory(profile);
    if (viewsText)
        qv_testing::writeFile(views, *viewsText);
}

qv_testing::RunResult ReportInputs::Run(const std::vector<std::string>& args, const std::string& program) const
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    qv_testing::RunResult result = qv_testing::run(program, argv);
    // Nothing here checks standard error, but a sanitizer's report there must still be seen.
    std::cerr << result.err;
    return result;
}

GermanLocale::GermanLocale()
{
    qv_testing::run("/usr/bin/localedef", {"/usr/bin/localedef", "-i", "de_DE", "-f", "ISO-8859-1", m_dir / "de_DE"});
    if (!fs::exists(m_dir / "de_DE"))
        return;
    m_path.emplace("LOCPATH", m_dir.path().string());
    m_all.emplace("LC_ALL", "de_DE");
}

} // namespace testsupport
