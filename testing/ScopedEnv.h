#pragma once

// An environment variable of the test process, set or unset for a scope: for code under test
// that reads the environment, and for programs started with the test's own environment.

#include <cstdlib>
#include <optional>
#include <string>

namespace qv_testing {

class ScopedEnv
{
public:
    /// Sets `name` to `value`, or unsets it when `value` is nullopt; the old state comes back
    /// with the object's end.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace qv_testing
