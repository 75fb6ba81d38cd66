// The edit, conversion and drawing members of the viewer over its model: sizes, crops,
// colour adjustments, grey and black-and-white, text in five styles and images drawn over the
// image.
#pragma once

#include "core/viewer_model.h"

#include "gdiplus/color_matrix.h"
#include "gdiplus/text_path.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace lumivane {

class ViewerEdits {
public:
    explicit ViewerEdits(ViewerModel& model);

    void resize(int newWidth, int newHeight);
    void crop(int left, int top, int width, int height);

    void convertImageToGrayScaled();
    void convertImageToGrayScaled2();
    void convertImageToBlackWhite();
    void convertFrom1bpp();

    void invert();
    void setGamma(double gamma);
    void setContrast(double contrast);
    void setLightness(double lightness);
    void setRed(int16_t red);
    void setGreen(int16_t green);
    void setBlue(int16_t blue);
    void setSaturation(double saturation);
    void setThreshold(double threshold);
    void recolor(uint32_t originalColor, uint32_t newColor);

    void drawText(int x, int y, const QString& text);
    void drawWaterMarkText(int x, int y, const QString& text);
    void drawOutlineText(int x, int y, const QString& text);
    void drawFillOutlineText(int x, int y, const QString& text, uint32_t fillColor);
    void drawShadowText(int x, int y, const QString& text, uint32_t shadowColor);

    void drawImage(const QString& path, int left, int top, int width, int height);
    void drawWaterMarkImage(const QString& path, int left, int top, int width, int height);
    void drawLogo(const QString& path, int left, int top, int width, int height, uint32_t transparencyColor,
        int transparencyLevel);

    int getTextFontCount() const;
    QString getTextFont(int index) const;
    /// The colour shown at a client point of what the window shows (OLE colour, red in the low
    /// byte); 0xFFFFFFFF outside it.
    static uint32_t getPixelColor(const QImage& shown, int x, int y);

private:
    void applyAttributes(const gdiplus::ImageAttributes& attributes);
    void drawStyled(gdiplus::TextStyle style, int x, int y, const QString& text, uint32_t second);
    void drawFile(
        const QString& path, int left, int top, int width, int height, const gdiplus::ImageAttributes& attributes);

    ViewerModel& m_model;
    QStringList m_fonts; // copied at construction, as the font list is
};

} // namespace lumivane
