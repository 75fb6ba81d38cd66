// One thumbnail: a child window that paints its frame, its cached image and its caption.
#pragma once

#include "io/clip_decoder.h"
#include "pane/ole_color.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

namespace tessaro {

/// The look a thumbnail takes from its pane.
struct ClipLook {
    OleColor background = kSysButtonFace;
    OleColor clip = 0xFFFFFF;
    OleColor highlight = 0xBFBFAA;
    OleColor shadow = 0;
    OleColor border = 0x808000;
    OleColor text = 0;
    OleColor imageBackground = 0;
    QString fontName;
    int fontSize = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int captionTop = 0;
    int topMargin = 0;
    int bottomMargin = 0;
};

/// Mouse messages pass through to the pane, which does all hit testing.
class CClipWnd : public QWidget {
    Q_OBJECT
public:
    CClipWnd(const ClipLook& look, QSize cell, int displayMode, QWidget* parent);

    /// Cache side for a display mode: 80, 100, 300 or 400 (mode 1's size for anything else).
    static int cacheSide(int displayMode);

    /// Loads page `page` of `file` into the cache; `keepPath`, when not empty, becomes the path.
    void load(const QString& file, int page, const QString& keepPath = {});
    /// Takes a cache decoded elsewhere (same result as load()).
    void setDecoded(DecodedClip decoded, const QString& path, int page);
    /// Starts a load whose cache arrives later through finishLoad(): the path and page are set
    /// now, the image box stays empty until then. Returns the load's serial number.
    int beginLoad(const QString& path, int page);
    /// Takes the cache of load `serial`; a load started since then wins and this one is dropped.
    void finishLoad(int serial, DecodedClip decoded);

    const QString& caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    const QString& filePath() const { return m_filePath; }
    const QString& fileTitle() const { return m_fileTitle; }
    int pageIndex() const { return m_page; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool s) { m_selected = s; }
    QSize sourceSize() const { return m_decoded.sourceSize; }
    const QImage& cache() const { return m_decoded.cache; }
    int displayMode() const { return m_displayMode; }

    ClipLook& look() { return m_look; }
    const ClipLook& look() const { return m_look; }
    /// Takes a new cell size (window and image box).
    void setCell(QSize cell);
    QSize cell() const { return m_cell; }
    QSize imageBoxSize() const { return m_box; }

    /// Draws the thumbnail into `p` at the origin, as paintEvent does.
    void render(QPainter& p) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setPath(const QString& path);
    QFont captionFont() const;

    ClipLook m_look;
    QSize m_cell;
    QSize m_box;
    int m_displayMode = 1;
    int m_page = 0;
    bool m_selected = false;
    QString m_caption;
    QString m_filePath;
    QString m_fileTitle;
    DecodedClip m_decoded;
    int m_loadSerial = 0;
};

} // namespace tessaro
