// The program's numbered run-time errors, carried like the Err object: number, source, description.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace app {

/// Error numbers the program raises itself.
inline constexpr int32_t kErrInvalidCall = 5;
inline constexpr int32_t kErrOverflow = 6;
inline constexpr int32_t kErrTypeMismatch = 13;

class VbError : public std::exception {
public:
    VbError(int32_t number, QString description, QString source = {});

    int32_t number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const char* what() const noexcept override { return m_what.c_str(); }

    /// The standard description of a numbered error ("Overflow", "Type mismatch", ...).
    static QString standardDescription(int32_t number);
    /// An error with its standard description.
    static VbError standard(int32_t number, QString source = {});

private:
    int32_t m_number;
    QString m_description;
    QString m_source;
    std::string m_what;
};

} // namespace app
