// Persistence of the viewer's properties: the exchange that loads, saves or resets them in their
// fixed order, through the shared property bag.
#pragma once

#include "core/viewer_model.h"

#include "automation/property_bag.h"

#include <QString>
#include <utility>
#include <vector>

namespace lumivane {

using automation::ExchangeMode;
using automation::PropertyBag;

/// The exchange version written first.
inline constexpr int32_t kExchangeVersion = 0x00010000;

/// Load: each property from the bag, its default when missing or not convertible; members are
/// written directly, without change notifications. Save: every property in order. Reset: the
/// defaults. TextColor and TiffCompression take no part. Driven by the control's saved rows.
void exchangeProperties(Properties& props, PropertyBag& bag, ExchangeMode mode);

/// Names in the order the exchange writes them (after "_Version").
std::vector<QString> exchangeOrder();

} // namespace lumivane
