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
#include "gui/ops/textlistwindow.h"

// Local 8-bit text of the engine to and from Qt strings (UTF-8 on Linux).
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

// What a message box shows of a text, and what goes into its details, which scroll: a text of
// more lines than a box holds, or of lines too long for it, is shown in part and in full in the
// details, so that no box grows beyond the screen.
struct MessageBoxTexts {
    QString shown;
    QString details;  // empty when all of it is shown
};
MessageBoxTexts SplitForMessageBox(const QString& text);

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
    // A list of a few lines is a box with the caption; a longer one gets a list window.
    void ShowTextList(const std::string& text, const std::string& caption, uint64_t count) override;
    // The list window shown last, until it is closed; null then.
    CTextListWindow* TextList() const { return m_textList; }
    // The windows the last run opened, brought above the main window once the run has ended
    // (while it ran, its progress dialog was in front of them).
    void BringRunWindowsToFront();

    // Tests replace the real dialogs: the hooks run on the GUI thread in place of the dialogs.
    std::function<MsgResult(const std::string& text, const std::string& caption)> messageHook;
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& initial)>
        promptHook;

private:
    QWidget* Owner(MsgOwner owner) const;
    void DeliverFindHits();

    QPointer<QWidget> m_mainWindow;
    QPointer<CFindResultsWindow> m_findResults;
    QPointer<CTextListWindow> m_textList;
    std::vector<QPointer<QWidget>> m_runWindows;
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
