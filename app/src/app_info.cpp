// Application identity.
#include "app_info.h"

#include <QCoreApplication>

namespace app {

// Call this before any default-constructed QSettings, which finds its storage from these two
// names.
void setApplicationNames()
{
    QCoreApplication::setOrganizationName(kCompanyName);
    QCoreApplication::setApplicationName(kProductName);
}

} // namespace app
