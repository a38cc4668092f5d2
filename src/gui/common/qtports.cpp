/*
 * Connects the engine's dialog, clipboard and text interfaces to Qt widgets. The message, prompt,
 * list and clipboard calls do their widget work inside RunOnGuiThread, so a worker thread may call
 * them, and the test hooks, when set, replace the box and the prompt there. Find hits go another
 * way: ReportFindHit queues rows under a mutex and posts at most one delivery at a time, and
 * DeliverFindHits moves the queue into the results window on the GUI thread. Windows opened during
 * a run collect in m_runWindows until BringRunWindowsToFront raises them.
 */
#include "gui/common/qtports.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include <algorithm>

#include "gui/common/guithread.h"
#include "gui/common/modaldialog.h"
#include "gui/common/runwindow.h"
#include "gui/ops/splitpartsinput.h"

// The engine holds text and paths as UTF-8 on every system, whatever the locale's code page.
QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {

// More lines than this and a list is no longer a box but a list window.
constexpr qsizetype kListLinesInBox = 10;
// What a message box shows at most: lines, and characters of a line.
constexpr qsizetype kBoxLines = 20;
constexpr qsizetype kBoxLineChars = 200;

}  // namespace

// Example: a text of 25 lines shows its first 20 plus a last line "...", and a line of 250
// characters shows its first 200 and "...". Only a text that was cut gets details, and they hold
// the full text.
MessageBoxTexts SplitForMessageBox(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool cut = lines.size() > kBoxLines;
    QStringList shown;
    for (qsizetype i = 0; i < std::min(lines.size(), kBoxLines); ++i) {
        if (lines[i].size() > kBoxLineChars) {
            shown.push_back(lines[i].left(kBoxLineChars) + QStringLiteral("..."));
            cut = true;
        } else {
            shown.push_back(lines[i]);
        }
    }
    if (!cut) {
        return {text, {}};
    }
    if (lines.size() > kBoxLines) {
        shown.push_back(QStringLiteral("..."));
    }
    return {shown.join(QLatin1Char('\n')), text};
}

// An open modal dialog wins over the requested owner, so the box stacks on it instead of behind
// it. Without one, MainWindow gives the main window (null if unset or deleted) and any other owner
// gives no parent.
QWidget* CQtUserDialogs::Owner(MsgOwner owner) const {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return owner == MsgOwner::MainWindow ? m_mainWindow.data() : nullptr;
}

MsgResult CQtUserDialogs::ShowMessage(const std::string& text, const std::string& caption,
                                      MsgIcon icon, MsgButtons buttons, MsgOwner owner) {
    // The lambda captures the arguments by reference, which relies on RunOnGuiThread returning
    // only after it has run.
    return RunOnGuiThread([&]() -> MsgResult {
        if (messageHook) {
            return messageHook(text, caption);
        }
        QMessageBox box(Owner(owner));
        switch (icon) {
            case MsgIcon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case MsgIcon::Warning:
                box.setIcon(QMessageBox::Warning);
                break;
            case MsgIcon::Error:
                box.setIcon(QMessageBox::Critical);
                break;
            case MsgIcon::Question:
                box.setIcon(QMessageBox::Question);
                break;
            case MsgIcon::None:
                break;
        }
        box.setWindowTitle(ToQt(caption));
        // What a file holds is shown as it is, never taken for markup.
        box.setTextFormat(Qt::PlainText);
        const MessageBoxTexts texts = SplitForMessageBox(ToQt(text));
        box.setText(texts.shown);
        if (!texts.details.isEmpty()) {
            box.setDetailedText(texts.details);
        }
        // Any way of ending the box other than a click on Yes, closing it included, gives No.
        if (buttons == MsgButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            ExecModal(box);
            return box.clickedButton() == box.button(QMessageBox::Yes) ? MsgResult::Yes
                                                                       : MsgResult::No;
        }
        box.setStandardButtons(QMessageBox::Ok);
        ExecModal(box);
        return MsgResult::Ok;
    });
}

std::optional<std::string> CQtUserDialogs::PromptValue(const std::string& prompt,
                                                       const std::string& initial) {
    return RunOnGuiThread([&]() -> std::optional<std::string> {
        if (promptHook) {
            return promptHook(prompt, initial);
        }
        CDlgSplitPartsInput dialog(ToQt(prompt), ToQt(initial), Owner(MsgOwner::MainWindow));
        // A cancelled or closed prompt gives no value, which is not the same as an accepted empty
        // string.
        if (ExecModal(dialog) != QDialog::Accepted) {
            return std::nullopt;
        }
        return FromQt(dialog.m_strValue);
    });
}

void CQtUserDialogs::BeginFindResults(const std::string& word, const std::string& source) {
    RunOnGuiThread([&] {
        // Made once and hidden rather than deleted on close, so the QPointer stays set and later
        // runs reuse the window.
        if (!m_findResults) {
            m_findResults = new CFindResultsWindow(m_mainWindow);
            m_findResults->setAttribute(Qt::WA_DeleteOnClose, false);
        }
        {
            // Hits left from an earlier run are dropped; the lock matters because ReportFindHit
            // may push from the worker at the same time.
            std::lock_guard lock(m_hitsMutex);
            m_pendingHits.clear();
        }
        m_findResults->Begin(ToQt(word), ToQt(source));
        runwindow::BringToFront(*m_findResults, m_mainWindow);
        m_runWindows.emplace_back(m_findResults.data());
    });
}

void CQtUserDialogs::ShowTextList(const std::string& text, const std::string& caption,
                                  uint64_t count) {
    QStringList lines = ToQt(text).split(QLatin1Char('\n'));
    // Example: "a\nb\n" splits into "a", "b" and "", the empty last entry is dropped, and the 2
    // remaining lines go to a box.
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();  // the end of the last item
    }
    if (lines.size() <= kListLinesInBox) {
        ShowMessage(text, caption, MsgIcon::None, MsgButtons::Ok, MsgOwner::MainWindow);
        return;
    }
    RunOnGuiThread([&] {
        m_textList = new CTextListWindow(ToQt(caption), std::move(lines), count, m_mainWindow);
        runwindow::BringToFront(*m_textList, m_mainWindow);
        m_runWindows.emplace_back(m_textList.data());
    });
}

void CQtUserDialogs::BringRunWindowsToFront() {
    // The list is moved out and cleared, so each window is raised once and the next run starts
    // empty; deleted or hidden windows are skipped.
    const std::vector<QPointer<QWidget>> windows = std::move(m_runWindows);
    m_runWindows.clear();
    for (const QPointer<QWidget>& window : windows) {
        if (window && window->isVisible()) {
            runwindow::BringToFront(*window, m_mainWindow);
        }
    }
}

void CQtUserDialogs::ReportFindHit(const FindHit& hit) {
    FindResultRow row;
    row.line = hit.line + 1;
    row.wholeWord = hit.wholeWord;
    row.text = QString::fromUtf8(hit.text.data(), static_cast<qsizetype>(hit.text.size()));
    row.message = QString::fromUtf8(hit.message.data(), static_cast<qsizetype>(hit.message.size()));
    std::lock_guard lock(m_hitsMutex);
    m_pendingHits.push_back(std::move(row));
    // With no results window nothing is posted and the rows stay queued until BeginFindResults
    // clears them.
    if (!m_deliveryPosted && m_findResults) {
        // One delivery for all the hits found until the GUI thread gets to it: a file with a
        // hit on every line costs a few hundred model updates, not millions.
        m_deliveryPosted = true;
        // With m_findResults as context the call runs on that window's thread, and Qt drops it if
        // the window is deleted first.
        QMetaObject::invokeMethod(
            m_findResults, [this] { DeliverFindHits(); }, Qt::QueuedConnection);
    }
}

void CQtUserDialogs::DeliverFindHits() {
    std::vector<FindResultRow> rows;
    {
        std::lock_guard lock(m_hitsMutex);
        // The swap and the flag reset happen under one lock, so a hit pushed after this posts a
        // new delivery; Append runs outside the lock, so the worker is not held up by the model
        // update.
        rows.swap(m_pendingHits);
        m_deliveryPosted = false;
    }
    // A list the user has closed stays empty.
    if (m_findResults && m_findResults->isVisible()) {
        m_findResults->Append(std::move(rows));
    }
}

std::string CQtClipboard::GetText() {
    return RunOnGuiThread([]() -> std::string {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? FromQt(clipboard->text()) : std::string();
    });
}
