// SafeSave for callers that hold Qt paths and byte arrays.
#pragma once

#include "files/safe_save.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace files {

inline std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline bool saveFile(const QString& destination, const QByteArray& bytes, QString* reason = nullptr)
{
    std::string why;
    if (files::saveFile(localPath(destination), bytes.constData(), static_cast<size_t>(bytes.size()), &why))
        return true;
    if (reason) *reason = QString::fromStdString(why);
    return false;
}

} // namespace files
