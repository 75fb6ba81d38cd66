// A clickable box filled with a colour: how the settings dialog shows and picks a colour setting.
#pragma once

#include <QFrame>
#include <cstdint>

namespace app {

class ColorBox : public QFrame {
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent = nullptr);

    /// The colour as an OLE colour (0x00BBGGRR).
    uint32_t BackColor() const { return m_color; }
    void setBackColor(uint32_t oleColor);

    QSize sizeHint() const override { return {36, 20}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    uint32_t m_color = 0;
};

} // namespace app
