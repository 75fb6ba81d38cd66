// A dialog provider that hands every dialog to another one: a test overrides the few it answers
// otherwise (the real Qt dialog of one kind, say) and the rest stay scripted and recorded.
#pragma once

#include "dialogs/dialog_provider.h"

namespace testsupport {

class ForwardingDialogs : public app::DialogProvider {
public:
    explicit ForwardingDialogs(app::DialogProvider& rest)
        : m_rest(rest)
    {
    }
    int msgBox(QWidget* owner, const QString& prompt, int style, const QString& title) override
    {
        return m_rest.msgBox(owner, prompt, style, title);
    }
    app::FileDialogResult openFile(const app::FileDialogRequest& request) override { return m_rest.openFile(request); }
    app::FileDialogResult saveFile(const app::FileDialogRequest& request) override { return m_rest.saveFile(request); }
    QString browseForFolder(
        QWidget* owner, const QString& title, const QString& startFolder, bool editBox, bool includeFiles) override
    {
        return m_rest.browseForFolder(owner, title, startFolder, editBox, includeFiles);
    }
    std::optional<uint32_t> chooseColor(QWidget* owner, uint32_t initial) override
    {
        return m_rest.chooseColor(owner, initial);
    }
    std::optional<QFont> chooseFont(QWidget* owner, const QFont& initial) override
    {
        return m_rest.chooseFont(owner, initial);
    }
    bool openUrl(const QUrl& url) override { return m_rest.openUrl(url); }
    int showModal(QDialog& dialog) override { return m_rest.showModal(dialog); }

protected:
    app::DialogProvider& m_rest;
};

} // namespace testsupport
