// Printing through the printer provider, and the clipboard.
#include "core/viewer_output.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace lumivane {

namespace {

// The provider installed until a host replaces it: choosePrinter shows the print dialog and
// defaultPrinter opens the system's default printer.
class SystemPrinters : public PrinterProvider {
public:
    std::unique_ptr<QPrinter> choosePrinter(QWidget* parent) override
    {
        // HighResolution makes resolution() report the device's own resolution, which print() uses
        // to scale hundredths of an inch to device units.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), parent);
        // A cancelled or rejected dialog gives null, which print() turns into false.
        if (dialog.exec() != QDialog::Accepted) return nullptr;
        return printer;
    }

    std::unique_ptr<QPrinter> defaultPrinter() override
    {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        // No default printer, or one without a name, gives null, so printToDefaultPrinter fails
        // without drawing.
        if (info.isNull() || info.printerName().isEmpty()) return nullptr;
        return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
};

// The single slot both printerProvider and setPrinterProvider use; the function-local static
// creates the system provider on first use.
std::shared_ptr<PrinterProvider>& installed()
{
    static std::shared_ptr<PrinterProvider> provider = std::make_shared<SystemPrinters>();
    return provider;
}

} // namespace

PrinterProvider& printerProvider()
{
    return *installed();
}

std::shared_ptr<PrinterProvider> setPrinterProvider(std::shared_ptr<PrinterProvider> provider)
{
    std::shared_ptr<PrinterProvider> old = installed();
    // A null argument puts a fresh system provider back, so printerProvider never dereferences
    // null.
    installed() = provider ? std::move(provider) : std::make_shared<SystemPrinters>();
    return old;
}

ViewerOutput::ViewerOutput(ViewerModel& model, std::function<QWidget*()> window)
    : m_model(model)
    , m_window(std::move(window))
{
}

// One page named "GdiplusPrint", drawn in hundredths of an inch from the printable area's corner.
bool ViewerOutput::print(QPrinter* printer, int width, int height)
{
    if (!printer) return false;
    printer->setDocName(QStringLiteral("GdiplusPrint"));
    QPainter painter;
    // When the printer cannot be opened, nothing is drawn and the print reports false.
    if (!painter.begin(printer)) return false;
    // At 1200 dpi the scale is 12, so a width of 850 covers 10200 device units, 8.5 inches.
    const double scale = printer->resolution() / 100.0;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // A rectangle of no size, or a negative one, holds nothing to draw (a painter would mirror it).
    if (width > 0 && height > 0) painter.drawImage(QRectF(0, 0, width, height), m_model.image()->toArgb32());
    // The print's result is whether the painter finished the job.
    return painter.end();
}

bool ViewerOutput::printImage()
{
    return printImageBySize(m_model.displayedWidth(), m_model.displayedHeight());
}

bool ViewerOutput::printImageBySize(int32_t width, int32_t height)
{
    if (!m_model.hasPixels()) return false;
    // The dialog's parent comes from the window callback when one was given, else none.
    const std::unique_ptr<QPrinter> printer = printerProvider().choosePrinter(m_window ? m_window() : nullptr);
    return print(printer.get(), width, height);
}

bool ViewerOutput::printToDefaultPrinter()
{
    if (!m_model.hasPixels()) return false;
    const std::unique_ptr<QPrinter> printer = printerProvider().defaultPrinter();
    return print(printer.get(), m_model.displayedWidth(), m_model.displayedHeight());
}

QImage ViewerOutput::onWhite(const QImage& argb)
{
    // RGB32 has no alpha: the white fill followed by drawing the ARGB image leaves transparent
    // pixels white.
    QImage out(argb.size(), QImage::Format_RGB32);
    // An empty source gives a null image, returned unpainted.
    if (out.isNull()) return out;
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, argb);
    painter.end();
    return out;
}

void ViewerOutput::copyToClipboard()
{
    if (!m_model.hasPixels()) return;
    QGuiApplication::clipboard()->setImage(onWhite(m_model.image()->toArgb32()));
}

void ViewerOutput::copySelectionToClipboard()
{
    if (!m_model.hasPixels()) return;
    const gdiplus::Bitmap& image = *m_model.image();
    const int left = m_model.getSelectionLeft(), top = m_model.getSelectionTop();
    const int width = m_model.getSelectionWidth(), height = m_model.getSelectionHeight();
    // The part of the selection on the image; without one (or none of it on the image) the
    // whole image, as a refused crop leaves it.
    const int64_t x1 = std::max<int64_t>(left, 0), y1 = std::max<int64_t>(top, 0);
    // 64-bit sums keep left + width from overflowing. Example: left 50, width 200 on a
    // 120-pixel-wide image gives x1 50, x2 120, so 70 columns are copied; left -10, width 30 gives
    // columns 0 to 20.
    const int64_t x2 = std::min<int64_t>(int64_t(left) + width, image.width());
    const int64_t y2 = std::min<int64_t>(int64_t(top) + height, image.height());
    QImage part = image.toArgb32();
    // An empty selection or one entirely off the image leaves the whole image in part.
    if (width > 0 && height > 0 && x2 > x1 && y2 > y1) part = part.copy(int(x1), int(y1), int(x2 - x1), int(y2 - y1));
    QGuiApplication::clipboard()->setImage(onWhite(part));
}

} // namespace lumivane
