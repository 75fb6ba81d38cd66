// The process-wide table of bitmap handles.
#include "engine/bitmap_handles.h"

#include <map>
#include <mutex>

namespace mirovex {

namespace {
// One mutex guards both the map and the counter; new handles are counted upward from the starting
// value, and a handle maps to its own copy of the image.
struct HandleTable {
    std::mutex lock;
    std::map<uint32_t, QImage> images;
    uint32_t next = 0x2000;
};

HandleTable& table()
{
    static HandleTable t;
    return t;
}
} // namespace

uint32_t createBitmapHandle(const QImage& image)
{
    if (image.isNull()) return 0;
    HandleTable& t = table();
    std::lock_guard guard(t.lock);
    uint32_t h = t.next;
    // Skips 0, which means no image, and any handle still live, so a counter that wraps past the
    // top of uint32_t never hands out a handle twice.
    while (h == 0 || t.images.count(h))
        ++h;
    t.next = h + 1;
    t.images.emplace(h, image);
    return h;
}

QImage takeBitmapHandle(uint32_t handle)
{
    HandleTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.images.find(handle);
    if (it == t.images.end()) return {};
    // The image is moved out before the entry is erased, so taking a handle leaves one image, not
    // two.
    QImage image = std::move(it->second);
    t.images.erase(it);
    return image;
}

bool deleteBitmapHandle(uint32_t handle)
{
    HandleTable& t = table();
    std::lock_guard guard(t.lock);
    return t.images.erase(handle) > 0;
}

size_t bitmapHandleCount()
{
    HandleTable& t = table();
    std::lock_guard guard(t.lock);
    return t.images.size();
}

} // namespace mirovex
