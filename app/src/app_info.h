// Names the program is known by: organisation and product, as the settings key and folders use them.
#pragma once

#include <QString>

namespace app {

inline const QString kCompanyName = QStringLiteral("Quorrel");
inline const QString kProductName = QStringLiteral("TavrinePro");
inline const QString kDisplayName = QStringLiteral("Tavrine Pro");

/// Sets the application's organisation and name from the constants above.
void setApplicationNames();

} // namespace app
