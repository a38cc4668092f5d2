#include "gui/common/qtports.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include "gui/common/guithread.h"
#include "gui/common/modaldialog.h"
#include "gui/ops/splitpartsinput.h"

QString ToQt(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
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

std::string CQtClipboard::GetText() {
    return RunOnGuiThread([]() -> std::string {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? FromQt(clipboard->text()) : std::string();
    });
}
