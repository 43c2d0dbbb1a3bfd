#include "ReportInputs.h"

#include <cstdlib>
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

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name)
{
    if (const char* old = std::getenv(name))
        m_old = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        setenv(m_name, m_old->c_str(), 1);
    else
        unsetenv(m_name);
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
