// File names made from list IDs.
#include "urllist/output_name.h"

namespace urllist {

QString safeFileBaseName(const QString& id)
{
    if (id.isEmpty() || id == u"." || id == u"..") return QStringLiteral("_");
    QString name = id;
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    }
    return name;
}

QString outputFilePath(const QString& folder, const QString& id, const QString& tail)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    // The tail is the program's own text (an extension), never list data; a separator in it
    // would still let the name leave the folder, so it gets the same treatment.
    QString safeTail = tail;
    safeTail.replace(u'/', u'_');
    return path + safeFileBaseName(id) + safeTail;
}

} // namespace urllist
