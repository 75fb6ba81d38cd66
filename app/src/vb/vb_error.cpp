// Numbered run-time errors.
#include "vb/vb_error.h"

namespace app {

VbError::VbError(int32_t number, QString description, QString source)
    : m_number(number)
    , m_description(std::move(description))
    , m_source(std::move(source))
{
    // what() must hand out a pointer that stays valid, so the text is built once and kept in
    // m_what; number 6 with "Overflow" gives "6: Overflow". The source is not part of it.
    m_what = (QString::number(m_number) + QStringLiteral(": ") + m_description).toStdString();
}

QString VbError::standardDescription(int32_t number)
{
    switch (number) {
    case kErrInvalidCall:
        return QStringLiteral("Invalid procedure call or argument");
    case kErrOverflow:
        return QStringLiteral("Overflow");
    case kErrTypeMismatch:
        return QStringLiteral("Type mismatch");
    // Any number without its own text, including numbers the program does not raise itself, gets
    // this generic description.
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

VbError VbError::standard(int32_t number, QString source)
{
    return VbError(number, standardDescription(number), std::move(source));
}

} // namespace app
