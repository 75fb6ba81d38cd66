// Printing the viewer's image and handing it to the clipboard.
#pragma once

#include "core/viewer_model.h"

#include <QImage>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace lumivane {

/// Where printing goes: the print dialog and the default printer. The system's one is used
/// unless a host (or a test) installs another.
class PrinterProvider {
public:
    virtual ~PrinterProvider() = default;
    /// The printer the user chose in the print dialog; null when the dialog was cancelled.
    virtual std::unique_ptr<QPrinter> choosePrinter(QWidget* parent) = 0;
    /// The default printer; null when the system has none.
    virtual std::unique_ptr<QPrinter> defaultPrinter() = 0;
};

/// The provider every viewer prints through; never null.
PrinterProvider& printerProvider();
/// Installs a provider (null restores the system's); returns the one it replaces.
std::shared_ptr<PrinterProvider> setPrinterProvider(std::shared_ptr<PrinterProvider> provider);

class ViewerOutput {
public:
    /// `window` gives the widget the print dialog belongs to (none: no parent).
    explicit ViewerOutput(ViewerModel& model, std::function<QWidget*()> window = {});

    /// The image at its displayed size, through the print dialog.
    bool printImage();
    /// The image at (0, 0, width, height), through the print dialog.
    bool printImageBySize(int32_t width, int32_t height);
    /// The image at its displayed size on the default printer, without a dialog.
    bool printToDefaultPrinter();

    /// The whole image on the clipboard, transparent parts on white.
    void copyToClipboard();
    /// The selected rectangle (the whole image without a selection) on the clipboard; the image
    /// and its undo history stay as they are.
    void copySelectionToClipboard();

    /// An image composited on white, as the clipboard receives it.
    static QImage onWhite(const QImage& argb);

private:
    bool print(QPrinter* printer, int width, int height);

    ViewerModel& m_model;
    std::function<QWidget*()> m_window;
};

} // namespace lumivane
