#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ScratchDir::ScratchDir()
    : m_path(std::filesystem::temp_directory_path() /
             ("pdf3dreport-test-" + std::to_string(std::random_device{}())))
{
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    ProcessResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    RunProgram("/usr/bin/localedef", {"-i", "de_DE", "-f", "ISO-8859-1", m_dir / "de_DE"});
    if (!std::filesystem::exists(m_dir / "de_DE"))
        return;
    m_path.emplace("LOCPATH", m_dir.path().string());
    m_all.emplace("LC_ALL", "de_DE");
}

Report::Report(const std::filesystem::path& path)
{
    pdf.processFile(path.c_str());
    const auto pages = pdf.getAllPages();
    if (pages.size() != 1)
        throw std::runtime_error("the report must have exactly one page");
    page = pages.front();
    auto annots = page.getKey("/Annots");
    if (annots.isArray()) {
        for (auto& annot : annots.getArrayAsVector())
            if (annot.getKey("/Subtype").isName() && annot.getKey("/Subtype").getName() == "/3D")
                annotation = annot;
    }
}

std::vector<double> Report::rect() const
{
    QPDFObjectHandle annot = annotation;
    return Numbers(annot.getKey("/Rect"));
}

std::vector<double> Numbers(QPDFObjectHandle array)
{
    std::vector<double> numbers;
    for (auto& item : array.getArrayAsVector())
        numbers.push_back(item.getNumericValue());
    return numbers;
}

} // namespace testsupport
