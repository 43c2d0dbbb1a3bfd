#pragma once

#include <clocale>

#include <locale.h>

/// While it lives, the calling thread reads numbers in the C locale.
/// The toolkit's application object adopts the user's locale for the whole
/// process, but the host writes its files with decimal points whatever the
/// user's language (a German locale would read "12.5" as 12).
class CLocaleScope
{
public:
    CLocaleScope()
        : m_locale(newlocale(LC_ALL_MASK, "C", nullptr))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~CLocaleScope()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = nullptr;
};
