// The previews' values from the dialog's boxes.
#include "settings_dialog/dialog_values.h"

#include "settings/settings.h"
#include "settings_dialog/color_box.h"
#include "settings_dialog/frm_settings.h"
#include "vb/vb_conv.h"

#include <QCheckBox>
#include <QLineEdit>

#include <stdexcept>

namespace app {

namespace {

// Answers the previews' value requests from the settings dialog's controls, keyed by setting name.
// number() tries, in order: ImageWidth and ImageHeight from the shared settings; a "Filter" or
// "Effect" prefix, cut off by mid(6), naming a check box (so "FilterSharpen" reads
// chkFilterSharpen); the colour box named "pic" plus the name; then the size box named "txt" plus
// the name, rounded through CLng. Any other key throws std::logic_error. real() reads a size box
// without rounding and otherwise falls back to number(). text() serves only the two effect file
// boxes, trimmed.
QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

std::logic_error unknown(std::string_view key)
{
    return std::logic_error("the settings dialog shows no value " + std::string(key));
}

} // namespace

int32_t DialogEffectValues::number(std::string_view key) const
{
    if (key == "ImageWidth") return settings().ImageWidth;
    if (key == "ImageHeight") return settings().ImageHeight;
    const QString name = keyText(key);
    if (name.startsWith(QLatin1String("Filter"))) {
        if (const QCheckBox* box = m_dialog.filterCheck(name.mid(6))) return checkValue(box);
    } else if (name.startsWith(QLatin1String("Effect"))) {
        if (const QCheckBox* box = m_dialog.effectCheck(name.mid(6))) return checkValue(box);
    }
    if (const ColorBox* box = m_dialog.colorBox(name)) return int32_t(box->BackColor());
    if (const QLineEdit* box = m_dialog.sizeBox(name)) return vb::CLng(vb::Val(box->text()));
    throw unknown(key);
}

double DialogEffectValues::real(std::string_view key) const
{
    if (const QLineEdit* box = m_dialog.sizeBox(keyText(key))) return vb::Val(box->text());
    return number(key);
}

QString DialogEffectValues::text(std::string_view key) const
{
    if (key == "FrameEffectSliceFile") return vb::Trim(m_dialog.txtFrameEffectSliceFile->text());
    if (key == "VignetteEffectFile") return vb::Trim(m_dialog.txtVignetteEffectFile->text());
    throw unknown(key);
}

} // namespace app
