#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "base/ops/userdialogs.h"

// Local 8-bit text of the engine to and from Qt strings (UTF-8 on Linux).
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

// Message boxes and the value prompt as real dialogs. Calls from a worker thread are carried
// out on the GUI thread while the worker waits. A box owned by the main window is put on top
// of whatever modal dialog is open (the progress dialog during a run), so it is always seen.
class CQtUserDialogs final : public IUserDialogs {
public:
    // The window that owns boxes; the main window once it exists.
    void SetMainWindow(QWidget* window) { m_mainWindow = window; }

    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                          MsgButtons buttons, MsgOwner owner) override;
    std::optional<std::string> PromptValue(const std::string& prompt,
                                           const std::string& initial) override;

    // Tests replace the real dialogs: the hooks run on the GUI thread in place of the dialogs.
    std::function<MsgResult(const std::string& text, const std::string& caption)> messageHook;
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& initial)>
        promptHook;

private:
    QWidget* Owner(MsgOwner owner) const;
    QPointer<QWidget> m_mainWindow;
};

// The system clipboard's text, read on the GUI thread.
class CQtClipboard final : public IClipboard {
public:
    std::string GetText() override;
};
