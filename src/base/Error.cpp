/*
 * Formats CError values: errno becomes the reason through strerror, and caller context goes in
 * front of the text.
 */
#include "base/Error.h"

#include <cstring>

CError CError::FromErrno(std::string text, int errnoValue)
{
    return CError(std::move(text), std::strerror(errnoValue), errnoValue);
}

std::string CError::Message() const
{
    if (m_reason.empty())
        return m_text;
    // A text ending in '.' takes the reason in parentheses rather than after a colon.
    if (!m_text.empty() && m_text.back() == '.')
        return m_text + " (" + m_reason + ")";
    return m_text + ": " + m_reason;
}

CError& CError::AddContext(std::string_view context)
{
    if (!context.empty())
        m_text = std::string(context) + ": " + m_text;
    return *this;
}
