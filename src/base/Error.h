#pragma once
// Errors are values, never exceptions across threads. A CError carries the system's own text
// (what the user or the log sees), the operating system's message and code where one failed, and
// gains context as it travels up: a layer that knows what it was doing puts that in front,
//   "Upgrade failed: Could not open /dev/ttyUSB0: Permission denied".
// Fallible functions return std::optional<CError> (nothing when they succeeded) or CResult<T>.
#include <string>
#include <string_view>
#include <utility>
#include <variant>

class CError {
public:
    // `text` is the system's text; `reason` the operating system's message for the failure and
    // `code` its number (errno, or the library's own code), both empty when nothing failed below.
    explicit CError(std::string text, std::string reason = {}, int code = 0)
        : m_text(std::move(text)), m_reason(std::move(reason)), m_code(code)
    {
    }
    // The system's text for a failed call, with errno's number and strerror's message.
    static CError FromErrno(std::string text, int errnoValue);

    const std::string& Text() const { return m_text; }
    const std::string& Reason() const { return m_reason; }
    int Code() const { return m_code; }

    // The whole message: the text, then the reason after ": " ("Serial port open failed: No such
    // file or directory"). A text that is a sentence of its own takes the reason in parentheses
    // instead ("Could not read /x/a.ini. (Permission denied)").
    std::string Message() const;

    // What the caller was doing, in front of the text: "context: text".
    CError& AddContext(std::string_view context);
    CError WithContext(std::string_view context) &&
    {
        AddContext(context);
        return std::move(*this);
    }

private:
    std::string m_text;
    std::string m_reason;
    int m_code;
};

// A value or the error that kept it from being made.
template <class T>
class CResult {
public:
    CResult(T value) : m_value(std::move(value)) {}
    CResult(CError error) : m_value(std::move(error)) {}

    bool Ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return Ok(); }
    T& Value() { return std::get<0>(m_value); }
    const T& Value() const { return std::get<0>(m_value); }
    T& operator*() { return Value(); }
    const T& operator*() const { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    const CError& Error() const { return std::get<1>(m_value); }
    CError& Error() { return std::get<1>(m_value); }

private:
    std::variant<T, CError> m_value;
};
