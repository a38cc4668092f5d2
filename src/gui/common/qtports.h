#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/dialogs/userdialogs.h"
#include "gui/ops/findresultswindow.h"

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
    // The hits of "Find" go to one results window, filled while the run goes on.
    void BeginFindResults(const std::string& word, const std::string& source) override;
    void ReportFindHit(const FindHit& hit) override;
    // The results window of the last "Find", or null.
    CFindResultsWindow* FindResults() const { return m_findResults; }

    // Tests replace the real dialogs: the hooks run on the GUI thread in place of the dialogs.
    std::function<MsgResult(const std::string& text, const std::string& caption)> messageHook;
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& initial)>
        promptHook;

private:
    QWidget* Owner(MsgOwner owner) const;
    void DeliverFindHits();

    QPointer<QWidget> m_mainWindow;
    QPointer<CFindResultsWindow> m_findResults;
    // Hits found by the worker and not yet in the window; handed over in batches.
    std::mutex m_hitsMutex;
    std::vector<FindResultRow> m_pendingHits;
    bool m_deliveryPosted = false;
};

// The system clipboard's text, read on the GUI thread.
class CQtClipboard final : public IClipboard {
public:
    std::string GetText() override;
};
