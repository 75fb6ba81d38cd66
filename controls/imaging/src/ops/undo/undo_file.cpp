// The undo file: the grid and the selection, 4 bytes per pixel after an 8-byte size header.
#include "engine/image_processor.h"
#include "ops/undo/undo_ops.h"

#include "files/safe_save.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstring>
#include <vector>

namespace mirovex {

namespace {

void putInt32(char* out, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t getInt32(const char* in)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

bool UndoSave(TImageProcessor& p, const std::string& filename)
{
    p.LoadGrid(); // outside the frame: a picture that cannot be loaded fails the call
    try {
        if (filename.empty()) return false;
        // A save cut short must not cost the caller the undo file it already had.
        files::SafeSave file(filename);
        if (!file.open()) return false;
        const int32_t w = p.width(), h = p.height();
        char header[8];
        putInt32(header, w);
        putInt32(header + 4, h);
        if (!file.write(header, 8)) return false;
        std::vector<char> line(4 * static_cast<size_t>(w));
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* px = p.row(y);
            const uint8_t* cells = p.selection().row(y);
            char* out = line.data();
            for (int32_t x = 0; x < w; ++x, px += 3, out += 4) {
                out[0] = static_cast<char>(px[0]);
                out[1] = static_cast<char>(px[1]);
                out[2] = static_cast<char>(px[2]);
                out[3] = static_cast<char>(cells[x]);
            }
            if (!file.write(line.data(), line.size())) return false;
        }
        return file.commit();
    } catch (const std::exception&) {
        return false;
    }
}

bool UndoLoad(TImageProcessor& p, const std::string& filename)
{
    try {
        // Only a regular file: opening a pipe or a device could block or never end.
        const QString path = QString::fromStdString(filename);
        if (filename.empty() || !QFileInfo(path).isFile()) return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.isSequential()) return false;
        // Everything is checked and read before any state changes.
        char header[8];
        if (file.read(header, 8) != 8) return false;
        const int64_t w = getInt32(header), h = getInt32(header + 4);
        if (w < 1 || h < 1 || w > kMaxGridSide || h > kMaxGridSide || w * h > kMaxGridPixels) return false;
        const int64_t payload = 4 * w * h;
        if (file.size() != 8 + payload) return false;
        std::vector<uint8_t> records(static_cast<size_t>(payload));
        if (file.read(reinterpret_cast<char*>(records.data()), payload) != payload) return false;
        char extra;
        if (file.read(&extra, 1) != 0) return false; // the file grew while it was read

        p.SetGridSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
        const uint8_t* in = records.data();
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* px = p.row(y);
            uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, px += 3, in += 4) {
                px[0] = in[0];
                px[1] = in[1];
                px[2] = in[2];
                cells[x] = in[3] != 0; // the selection holds 0 or 1 (inverting flips the low bit)
            }
        }
        p.CommitGrid();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace mirovex
