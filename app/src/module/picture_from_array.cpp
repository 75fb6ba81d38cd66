// Pictures from image bytes.
#include "module/picture_from_array.h"

namespace app {

automation::ComPtr<automation::Picture> PictureFromByteArray(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return {};
    return automation::Picture::fromBytes(bytes.data(), bytes.size());
}

} // namespace app
