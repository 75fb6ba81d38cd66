// A picture object from the bytes of an image file held in memory.
#pragma once

#include "automation/picture.h"

#include <cstdint>
#include <vector>

namespace app {

/// The picture the bytes encode (JPEG, PNG, BMP or GIF); null for no bytes or bytes that do not decode.
automation::ComPtr<automation::Picture> PictureFromByteArray(const std::vector<uint8_t>& bytes);

} // namespace app
