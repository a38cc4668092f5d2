#include "gui/common/qtports.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include "gui/common/guithread.h"
#include "gui/common/modaldialog.h"
#include "gui/ops/splitpartsinput.h"

// The engine holds text and paths as UTF-8 on every system, whatever the locale's code page.
QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QWidget* CQtUserDialogs::Owner(MsgOwner owner) const {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return owner == MsgOwner::MainWindow ? m_mainWindow.data() : nullptr;
}

MsgResult CQtUserDialogs::ShowMessage(const std::string& text, const std::string& caption,
                                      MsgIcon icon, MsgButtons buttons, MsgOwner owner) {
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
        box.setText(ToQt(text));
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
        if (ExecModal(dialog) != QDialog::Accepted) {
            return std::nullopt;
        }
        return FromQt(dialog.m_strValue);
    });
}

void CQtUserDialogs::BeginFindResults(const std::string& word, const std::string& source) {
    RunOnGuiThread([&] {
        if (!m_findResults) {
            m_findResults = new CFindResultsWindow(m_mainWindow);
            m_findResults->setAttribute(Qt::WA_DeleteOnClose, false);
        }
        {
            std::lock_guard lock(m_hitsMutex);
            m_pendingHits.clear();
        }
        m_findResults->Begin(ToQt(word), ToQt(source));
        m_findResults->show();
        m_findResults->raise();
    });
}

void CQtUserDialogs::ReportFindHit(const FindHit& hit) {
    FindResultRow row;
    row.line = hit.line + 1;
    row.wholeWord = hit.wholeWord;
    row.text = QString::fromUtf8(hit.text.data(), static_cast<qsizetype>(hit.text.size()));
    row.message =
        QString::fromUtf8(hit.message.data(), static_cast<qsizetype>(hit.message.size()));
    std::lock_guard lock(m_hitsMutex);
    m_pendingHits.push_back(std::move(row));
    if (!m_deliveryPosted && m_findResults) {
        // One delivery for all the hits found until the GUI thread gets to it: a file with a
        // hit on every line costs a few hundred model updates, not millions.
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(m_findResults, [this] { DeliverFindHits(); },
                                  Qt::QueuedConnection);
    }
}

void CQtUserDialogs::DeliverFindHits() {
    std::vector<FindResultRow> rows;
    {
        std::lock_guard lock(m_hitsMutex);
        rows.swap(m_pendingHits);
        m_deliveryPosted = false;
    }
    if (m_findResults) {
        m_findResults->Append(std::move(rows));
    }
}

std::string CQtClipboard::GetText() {
    return RunOnGuiThread([]() -> std::string {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? FromQt(clipboard->text()) : std::string();
    });
}
