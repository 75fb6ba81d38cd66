// The file checksum and scrambling with a password, both over the one MD5 core.
#include "engine/processing.h"
#include "engine/random.h"
#include "ops/undo/undo_ops.h"

#include "md5/md5.h"
#include "md5/text_bytes.h"

#include <QFileInfo>
#include <QString>

namespace mirovex {

std::string GetFileChecksum(TImageProcessor&, const std::string& filename)
{
    // Regular files only: a pipe or a device such as /dev/zero would block or never end.
    if (filename.empty() || !QFileInfo(QString::fromStdString(filename)).isFile()) return {};
    const std::optional<md5::Digest> digest = md5::digestFile(filename);
    return digest ? md5::toHex(*digest, md5::HexCase::Upper) : std::string();
}

std::string passwordBytes(std::string_view utf8)
{
    return md5::windows1252OrUtf8(utf8);
}

uint32_t KeySeedFromHex(std::string_view hex)
{
    uint32_t s = 0;
    for (char c : hex)
        s += static_cast<uint32_t>(static_cast<unsigned char>(c)) * 13u;
    return s * 2u + 1u;
}

bool Encrypt(TImageProcessor& p, const std::string& password)
{
    const std::string key = md5::toHex(md5::digestBytes(passwordBytes(password)), md5::HexCase::Upper);
    SetRandomSeed(KeySeedFromHex(key));
    return pointOp(p, false, [](uint8_t* bgr, int32_t, int32_t) {
        bgr[2] = static_cast<uint8_t>(bgr[2] ^ RandomInt(256));
        bgr[1] = static_cast<uint8_t>(bgr[1] ^ RandomInt(256));
        bgr[0] = static_cast<uint8_t>(bgr[0] ^ RandomInt(256));
    });
}

bool Decrypt(TImageProcessor& p, const std::string& password)
{
    return Encrypt(p, password);
}

} // namespace mirovex
