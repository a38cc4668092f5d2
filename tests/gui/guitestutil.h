#pragma once

// Shared set-up of the GUI tests: a temporary program folder with a catalogue, settings in a
// temporary INI file, and the application object with its dialogs replaced by recorders.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "gui/app/vazeradavapp.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"
#include "gui/mainwnd/mainframe.h"
#include "gui/mainwnd/vazeradavview.h"
#include "testutil.h"

namespace guitest {

// No test ever enters a real modal loop: nothing would answer it. A dialog that comes when no
// test expects it fails the running test and is cancelled.
inline void FailOnModal(QDialog& dialog) {
    const QByteArray what = (QStringLiteral("a modal dialog no test expected: ") +
                             QString::fromLatin1(dialog.metaObject()->className()) +
                             QStringLiteral(" \"") + dialog.windowTitle() + QStringLiteral("\""))
                                .toUtf8();
    QTest::qFail(what.constData(), __FILE__, __LINE__);
}

// Answers the program's modal dialogs in the order they come, each by the next expected answer,
// synchronously: the dialog is set up but never shown, and the answer ends it the way a user
// would (a click, accept, reject). The newest set of answers in scope answers.
class ModalAnswers {
public:
    ModalAnswers() : m_previous(Current()) { Current() = this; }
    ~ModalAnswers() { Current() = m_previous; }
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    // The next dialog must be a `Dialog`; `answer` gets it.
    template <typename Dialog, typename Answer>
    void Expect(Answer answer) {
        m_expected.push_back([answer](QDialog& dialog) {
            auto* typed = qobject_cast<Dialog*>(&dialog);
            if (!typed) {
                return false;
            }
            answer(*typed);
            return true;
        });
    }
    bool AllAnswered() const { return m_expected.empty(); }

    static void Answer(QDialog& dialog) {
        ModalAnswers* answers = Current();
        if (!answers || answers->m_expected.empty()) {
            FailOnModal(dialog);
            return;
        }
        const auto answer = std::move(answers->m_expected.front());
        answers->m_expected.pop_front();
        if (!answer(dialog)) {
            FailOnModal(dialog);
        }
    }

private:
    static ModalAnswers*& Current() {
        static ModalAnswers* current = nullptr;
        return current;
    }

    ModalAnswers* m_previous;
    std::deque<std::function<bool(QDialog&)>> m_expected;
};

inline const bool kModalsAreAnswered = (SetModalAnswerer(&ModalAnswers::Answer), true);

// Answers a file dialog with `path`, as choosing it and pressing the dialog's button does.
// Ends the dialog directly: QFileDialog's own checks on accepting (such as asking before it
// replaces a file) open boxes of their own that nothing would answer.
inline void ChooseFile(QFileDialog& dialog, const QString& path) {
    dialog.selectFile(path);
    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
}

// Lets the consequences of the last change arrive: the window system's events of a move, a
// resize or a new state, which the offscreen platform queues for the next turn of the event
// loop, and what they post or time out at once in turn (a layout, a queued refresh). A few turns
// of the loop, never a wait: what is due now is done, nothing later is.
inline void Settle() {
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Shows a window and lets it be laid out and exposed.
inline bool ShowAndSettle(QWidget& window) {
    window.show();
    Settle();
    return window.windowHandle() && window.windowHandle()->isExposed();
}

inline std::string ShippedCatalogue() {
    return testutil::ReadFile(std::string(VAZERADAV_SOURCE_DIR) + "/res/Tools.xml");
}

// A program folder of its own, settings of its own and an application object whose message
// boxes and prompts are recorded and answered from a script.
class Environment {
public:
    explicit Environment(const std::string& catalogue = ShippedCatalogue()) {
        home = dir.path().toStdString() + "/home/";
        QDir().mkpath(QString::fromStdString(home));
        if (!catalogue.empty()) {
            testutil::WriteFile(home + "Tools.xml", catalogue);
        }
        SetAppFolder(home);
        app = std::make_unique<CVazeradavApp>(dir.path() + QStringLiteral("/settings.ini"));
        app->m_bShowTipAtStartUp = false;
        app->m_bShowSplash = false;
        app->QtDialogs().messageHook = [this](const std::string& text, const std::string& caption) {
            messages.push_back(text);
            captions.push_back(caption);
            if (onMessage) {
                onMessage(text);
            }
            return MsgResult::Ok;
        };
        app->QtDialogs().promptHook = [this](const std::string& prompt,
                                             const std::string&) -> std::optional<std::string> {
            prompts.push_back(prompt);
            if (onPrompt) {
                onPrompt();
            }
            if (answers.empty()) {
                return std::nullopt;
            }
            std::string answer = answers.front();
            answers.pop_front();
            return answer;
        };
        g_bOperationFailed = 0;
    }
    ~Environment() {
        app.reset();
        SetAppFolder("");
        FreeFileLines();
    }

    bool Start() {
        int exitCode = 0;
        return app->Start({}, exitCode);
    }
    CMainFrame* Frame() const { return app->MainFrame(); }
    CVazeradavView* View() const { return Frame()->View(); }
    std::string Path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    std::string History() const { return testutil::ReadFile(home + "log.txt"); }

    QTemporaryDir dir;
    std::string home;
    std::unique_ptr<CVazeradavApp> app;
    std::vector<std::string> messages;
    std::vector<std::string> captions;
    std::vector<std::string> prompts;
    std::deque<std::string> answers;
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onPrompt;
    ModalAnswers modals;
};

}  // namespace guitest
