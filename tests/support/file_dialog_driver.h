// Drives the Qt file dialogs offscreen as a user would: each dialog that opens is answered in turn
// by typing the next name into it and pressing its Save or Open button, or cancelled when the next
// name is empty (or none is left).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>
#include <deque>

namespace testsupport {

class FileDialogDriver : public QObject {
public:
    explicit FileDialogDriver(std::deque<QString> names)
        : m_names(std::move(names))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &FileDialogDriver::answer);
        m_timer.start();
    }
    /// How many file dialogs were answered.
    int seen() const { return m_seen; }
    /// Message boxes that the dialog showed by itself, past the provider (each was closed).
    int strayBoxes() const { return m_strayBoxes; }
    /// Dialogs that neither took the name nor said why: still open, with no message, a second after
    /// the button was pressed (each was then cancelled).
    int silentRefusals() const { return m_silent; }

private:
    void answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // Closed, and its file dialog cancelled, so that a stray question fails the case
                // instead of holding it.
                ++m_strayBoxes;
                box->reject();
                if (auto* owner = qobject_cast<QDialog*>(box->parentWidget()))
                    QMetaObject::invokeMethod(owner, "reject", Qt::QueuedConnection);
                continue;
            }
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            if (dialog->property("answered").toBool()) {
                if (m_answered.isValid() && m_answered.elapsed() > 1000) {
                    ++m_silent;
                    dialog->reject();
                }
                continue;
            }
            dialog->setProperty("answered", true);
            ++m_seen;
            const QString name = m_names.empty() ? QString() : m_names.front();
            if (!m_names.empty()) m_names.pop_front();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name.isEmpty() || !edit) {
                dialog->reject();
                continue;
            }
            edit->setText(name);
            // As the dialog's Save or Open button does; queued, so that this timer keeps answering
            // whatever the dialog shows before it returns.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            m_answered.start();
        }
    }

    std::deque<QString> m_names;
    QTimer m_timer;
    QElapsedTimer m_answered;
    int m_seen = 0;
    int m_strayBoxes = 0;
    int m_silent = 0;
};

} // namespace testsupport
