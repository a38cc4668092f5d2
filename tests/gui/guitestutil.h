#pragma once

// Shared set-up of the GUI tests: a temporary program folder with a catalogue, settings in a
// temporary INI file, and the application object with its dialogs replaced by recorders.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fileutil/fileutil.h"
#include "base/ops/linebuffer.h"
#include "gui/app/vazeradavapp.h"
#include "gui/common/qtports.h"
#include "gui/mainwnd/mainframe.h"
#include "gui/mainwnd/vazeradavview.h"
#include "testutil.h"

namespace guitest {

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
};

// Runs `check` once the dialog is on screen (and its event loop runs), then closes the dialog,
// whatever the check found.
inline void WhenShown(QDialog& dialog, std::function<void()> check) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&dialog, check, poll] {
        if (!dialog.isVisible()) {
            QTimer::singleShot(10, &dialog, *poll);
            return;
        }
        check();
        dialog.done(QDialog::Accepted);
    };
    QTimer::singleShot(0, &dialog, *poll);
}

}  // namespace guitest
