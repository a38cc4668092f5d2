// The main window's place, size and show state, always-on-top, full screen, status bar, tray
// menu, auto-save timer and the File menu's commands.

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QtTest>

#include "base/settings/settings.h"
#include "gui/mainwnd/historycombo.h"
#include "guitestutil.h"

using guitest::Environment;

namespace {

// Takes ownership of an environment, shuts its app down and puts a new app in its place that reads
// the same settings.ini, then hands the same environment back. The caller must call Start() again
// before using the frame, so that state written by the first run can be checked as the second run
// reads it.
std::unique_ptr<Environment> Restart(std::unique_ptr<Environment> env) {
    // A second start on the same settings file and program folder.
    const QString settings = env->dir.path() + QStringLiteral("/settings.ini");
    // The old app is finished before the new one is built, so the two never run at once on the
    // same settings file.
    env->app->Finish();
    env->app = std::make_unique<CVazeradavApp>(settings);
    env->app->m_bShowTipAtStartUp = false;
    env->app->m_bShowSplash = false;
    // Every message box is answered Ok without showing, so no dialog blocks the test. This hook
    // ignores the text and caption it gets.
    env->app->QtDialogs().messageHook = [](const std::string&, const std::string&) {
        return MsgResult::Ok;
    };
    return env;
}

// Linear search of the menu's actions by exact text, mnemonic ampersand included, so "&Exit"
// matches but "Exit" does not. It returns the first match, or nullptr when none matches, and
// callers verify the result before using it.
QAction* MenuAction(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Counts the presses of one key that reach a widget.
class KeyCounter final : public QObject {
public:
    // Counts only presses of the one key it was built with.
    explicit KeyCounter(int key) : m_key(key) {}
    int presses = 0;

protected:
    // Only KeyPress events with the matching key are counted, so key releases and other keys are
    // ignored. Returning false lets every event go on to the widget, so the counter watches
    // without changing what the widget does.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key) {
            ++presses;
        }
        return false;
    }

private:
    int m_key;
};

// The check mark of View > Status Bar tells whether the status bar is shown.
bool StatusBarCheckIsTrue(CMainFrame* frame) {
    // True when the check mark and the bar agree, whether both are on or both are off.
    return frame->Action(kCmdStatusBar)->isChecked() == frame->statusBar()->isVisible();
}

}  // namespace

// Each test builds its own Environment. Tests that restart hold it in a unique_ptr because Restart
// takes it by move and returns it.
class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    // With no stored settings the window opens maximised, and 800 by 600 is written as the normal
    // size to restore to.
    void emptySettingsStartMaximisedAt800By600() {
        Environment env;
        QVERIFY(env.Start());
        QVERIFY(env.Frame()->isMaximized());
        const ISettingsStore& store = env.app->SettingsStore();
        QCOMPARE(Settings::MainFrameWidth.Read(store), 800);
        QCOMPARE(Settings::MainFrameHeight.Read(store), 600);
    }

    void maximiseThenExitKeepsTheLastNormalRectangle() {
        auto env = std::make_unique<Environment>();
        ISettingsStore& store = env->app->SettingsStore();
        // A stored state of 0 makes the window open normal rather than maximised, so resize and
        // move take effect.
        Settings::MainFrameState.Write(store, 0);
        QVERIFY(env->Start());
        CMainFrame* frame = env->Frame();
        QVERIFY(!frame->isMaximized());
        frame->resize(640, 480);
        frame->move(30, 40);
        // Settle lets the resize and move events be delivered, because the settings are written as
        // those events are handled.
        guitest::Settle();
        QCOMPARE(Settings::MainFrameWidth.Read(store), 640);
        frame->showMaximized();
        guitest::Settle();
        // State 2 is maximised. The stored width, height and X stay at 640, 480 and 30, so the
        // rectangle to restore to is not overwritten by the maximised one.
        QCOMPARE(Settings::MainFrameState.Read(store), 2);
        QCOMPARE(Settings::MainFrameWidth.Read(store), 640);
        QCOMPARE(Settings::MainFrameHeight.Read(store), 480);
        QCOMPARE(Settings::MainFrameX.Read(store), 30);
        env = Restart(std::move(env));
        QVERIFY(env->Start());
        QVERIFY(env->Frame()->isMaximized());
        env->Frame()->showNormal();
        guitest::Settle();
        QCOMPARE(env->Frame()->size(), QSize(640, 480));
    }

    void movingWhileMinimisedWritesNothing() {
        Environment env;
        ISettingsStore& store = env.app->SettingsStore();
        Settings::MainFrameState.Write(store, 0);
        // With minimise-to-tray off, showMinimized really minimises the window instead of hiding
        // it in the tray.
        env.app->m_bMinimizeToTray = false;
        QVERIFY(env.Start());
        env.Frame()->move(50, 60);
        guitest::Settle();
        QCOMPARE(Settings::MainFrameX.Read(store), 50);
        env.Frame()->showMinimized();
        guitest::Settle();
        // State 1 is minimised. The move to 500, 600 that follows must leave X and Y at 50 and 60.
        QCOMPARE(Settings::MainFrameState.Read(store), 1);
        env.Frame()->move(500, 600);
        QCOMPARE(Settings::MainFrameX.Read(store), 50);
        QCOMPARE(Settings::MainFrameY.Read(store), 60);
    }

    void alwaysOnTopTogglesTheSettingAndTheWindow() {
        auto env = std::make_unique<Environment>();
        QVERIFY(env->Start());
        QAction* topmost = env->Frame()->Action(kCmdAlwaysOnTop);
        QVERIFY(topmost);
        // The text carries the mnemonic ampersand, the same string MenuAction looks for in the
        // other tests.
        QCOMPARE(topmost->text(), QStringLiteral("&Always on top"));
        topmost->trigger();
        QVERIFY(env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Settings::Topmost.Read(env->app->SettingsStore()));
        QVERIFY(topmost->isChecked());
        env = Restart(std::move(env));
        QVERIFY(env->Start());
        // After the restart the on-top flag is restored from the Topmost setting, and a second
        // trigger clears both the flag and the setting.
        QVERIFY(env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        env->Frame()->Action(kCmdAlwaysOnTop)->trigger();
        QVERIFY(!env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!Settings::Topmost.Read(env->app->SettingsStore()));
    }

    void alwaysOnTopIsReachableFromTheViewMenu() {
        // A desktop without a tray has no tray menu: the View menu has the same command.
        auto env = std::make_unique<Environment>();
        // Topmost is written before Start, so the action begins checked.
        Settings::Topmost.Write(env->app->SettingsStore(), true);
        QVERIFY(env->Start());
        QAction* inView = MenuAction(env->Frame()->ViewMenu(), QStringLiteral("&Always on top"));
        QVERIFY(inView);
        QVERIFY(inView->isCheckable());
        // One action in both menus, so one check mark.
        QVERIFY(env->Frame()->TrayIcon()->contextMenu()->actions().contains(inView));
        QVERIFY(inView->isChecked());
        inView->trigger();
        QVERIFY(!inView->isChecked());
        QVERIFY(!env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!Settings::Topmost.Read(env->app->SettingsStore()));
        // A second trigger turns on-top back on, so the restart checks that the on state is
        // restored.
        inView->trigger();
        env = Restart(std::move(env));
        QVERIFY(env->Start());
        QVERIFY(
            MenuAction(env->Frame()->ViewMenu(), QStringLiteral("&Always on top"))->isChecked());
        QVERIFY(env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void fullScreenHidesTheStatusBarAndSurvivesARestart() {
        auto env = std::make_unique<Environment>();
        QVERIFY(env->Start());
        // Entering full screen hides the status bar and also clears its check mark, so
        // StatusBarCheckIsTrue holds with both off.
        env->Frame()->RunCommand(kCmdFullScreen);
        QVERIFY(env->Frame()->IsFullScreenMode());
        QVERIFY(!env->Frame()->statusBar()->isVisible());
        QVERIFY(env->Frame()->Action(kCmdFullScreen)->isChecked());
        QVERIFY(StatusBarCheckIsTrue(env->Frame()));
        env = Restart(std::move(env));
        QVERIFY(env->Start());
        // Full-screen mode is restored after a restart, and leaving it shows the bar again.
        QVERIFY(env->Frame()->IsFullScreenMode());
        QVERIFY(StatusBarCheckIsTrue(env->Frame()));
        env->Frame()->RunCommand(kCmdFullScreen);
        QVERIFY(!env->Frame()->IsFullScreenMode());
        QVERIFY(env->Frame()->statusBar()->isVisible());
        QVERIFY(StatusBarCheckIsTrue(env->Frame()));
    }

    void f11TogglesFullScreenAndEscapeLeavesIt() {
        Environment env;
        QVERIFY(env.Start());
        CMainFrame* frame = env.Frame();
        // Shortcuts reach only the active window, so the frame is activated and settled before any
        // key is sent.
        QApplication::setActiveWindow(frame);
        guitest::Settle();
        QVERIFY(frame->isActiveWindow());
        QCOMPARE(frame->Action(kCmdFullScreen)->shortcut(), QKeySequence(Qt::Key_F11));
        // Keys are sent to the source combo's line edit. The counter shows which Escape presses
        // reach the edit and which the window takes.
        QLineEdit* edit = env.View()->SourceCombo()->lineEdit();
        edit->setFocus();
        KeyCounter escapes(Qt::Key_Escape);
        edit->installEventFilter(&escapes);

        // Outside full-screen mode Escape is the widgets' own.
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(escapes.presses, 1);
        QVERIFY(!frame->IsFullScreenMode());

        // Three F11 presses go on, off and on again, showing that the key toggles rather than only
        // entering.
        QTest::keyClick(edit, Qt::Key_F11);
        QVERIFY(frame->IsFullScreenMode());
        QTest::keyClick(edit, Qt::Key_F11);
        QVERIFY(!frame->IsFullScreenMode());
        QTest::keyClick(edit, Qt::Key_F11);
        QVERIFY(frame->IsFullScreenMode());
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!frame->IsFullScreenMode());
        QCOMPARE(escapes.presses, 1);  // taken by the window to leave full-screen mode
        QVERIFY(frame->statusBar()->isVisible());
        QVERIFY(StatusBarCheckIsTrue(frame));
        QTest::keyClick(edit, Qt::Key_Escape);
        // Once out of full-screen mode, Escape reaches the edit again, so the count goes from 1 to
        // 2.
        QCOMPARE(escapes.presses, 2);
    }

    void statusBarCheckFollowsTheBar() {
        Environment env;
        QVERIFY(env.Start());
        CMainFrame* frame = env.Frame();
        QAction* status = frame->Action(kCmdStatusBar);
        QVERIFY(status->isChecked());
        QVERIFY(frame->statusBar()->isVisible());

        // Hidden by the user, it stays hidden through full-screen mode.
        status->trigger();
        QVERIFY(!frame->statusBar()->isVisible());
        QVERIFY(StatusBarCheckIsTrue(frame));
        frame->EnterFullScreen();
        QVERIFY(StatusBarCheckIsTrue(frame));
        frame->LeaveFullScreen();
        QVERIFY(!frame->statusBar()->isVisible());
        QVERIFY(StatusBarCheckIsTrue(frame));

        // Shown by the user, full-screen mode hides it and leaving brings it back.
        status->trigger();
        QVERIFY(frame->statusBar()->isVisible());
        frame->EnterFullScreen();
        QVERIFY(!frame->statusBar()->isVisible());
        QVERIFY(StatusBarCheckIsTrue(frame));
        // Shown again while in full-screen mode, it is shown after it as well.
        status->trigger();
        QVERIFY(frame->statusBar()->isVisible());
        frame->LeaveFullScreen();
        QVERIFY(frame->statusBar()->isVisible());
        QVERIFY(StatusBarCheckIsTrue(frame));

        // The bars' context menu shows and hides the same bar.
        QMenu* bars = nullptr;
        // The bars' context menu is found by its title. The loop keeps the last match because it
        // does not stop early.
        for (QMenu* menu : frame->findChildren<QMenu*>()) {
            if (menu->title() == QStringLiteral("_POPUP_")) {
                bars = menu;
            }
        }
        QVERIFY(bars);
        QAction* barsItem = MenuAction(bars, QStringLiteral("&Status bar"));
        QVERIFY(barsItem);
        for (const bool shown : {false, true}) {
            // aboutToShow is emitted before each trigger as it would be when the menu opens, so
            // any handler tied to it runs first.
            emit bars->aboutToShow();
            barsItem->trigger();
            QCOMPARE(frame->statusBar()->isVisible(), shown);
            QVERIFY(StatusBarCheckIsTrue(frame));
        }
    }

    void trayMenuHasItsFourCommands() {
        Environment env;
        QVERIFY(env.Start());
        QMenu* menu = env.Frame()->TrayIcon()->contextMenu();
        QStringList texts;
        // Separators are written as "-" so the expected list spells out the full order: Show,
        // Minimize to tray, Always on top, separator, Exit.
        for (QAction* a : menu->actions()) {
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("&Show"), QStringLiteral("&Minimize to tray"),
                                     QStringLiteral("&Always on top"), QStringLiteral("-"),
                                     QStringLiteral("&Exit")}));
        QCOMPARE(env.Frame()->TrayIcon()->toolTip(), QStringLiteral("Vazeradav"));
    }

    void minimiseToTrayWithoutATrayKeepsTheWindowReachable() {
        Environment env;
        QVERIFY(env.Start());
        env.Frame()->RunCommand(kCmdMinimizeToTray);
        // With a tray the window hides. Without one it must stay visible, or nothing would be left
        // to bring it back.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QVERIFY(!env.Frame()->isVisible());
        } else {
            QVERIFY(env.Frame()->isVisible());
        }
        env.Frame()->RunCommand(kCmdTrayShow);
        guitest::Settle();
        QVERIFY(env.Frame()->isVisible());
        // Tray Show brings the window back visible and not minimised in both cases.
        QVERIFY(!env.Frame()->isMinimized());
    }

    void autoSaveTimerFollowsItsPeriod() {
        Environment env;
        QVERIFY(env.Start());
        CMainFrame* frame = env.Frame();
        QVERIFY(frame->IsAutoSaveActive());
        // The interval is in milliseconds, minutes times 60000: the default of 10 gives 600000,
        // and 5 gives 300000.
        QCOMPARE(frame->AutoSaveInterval(), 10 * 60000);
        frame->RestartAutoSave(5);
        QCOMPARE(frame->AutoSaveInterval(), 5 * 60000);
        frame->RestartAutoSave(0);  // a period of 0 would spin
        QVERIFY(!frame->IsAutoSaveActive());
        frame->RestartAutoSave(3);
        env.app->m_bAutoSaveEnable = false;
        // OnAutoSaveTimer is called directly, standing in for a timer tick.
        frame->OnAutoSaveTimer();  // a tick with auto-save off stops the timer
        QVERIFY(!frame->IsAutoSaveActive());
        frame->RestartAutoSave(3);
        // Closing the frame stops a running timer.
        frame->close();
        QVERIFY(!frame->IsAutoSaveActive());
    }

    void startAndExitAreRecordedInTheTraceLog() {
        // By default the log window copies every event to Logs/log.txt in the program folder.
        Environment env;
        QVERIFY(env.Start());
        // Finish writes the exit line, so the log file is read only after it.
        env.app->Finish();
        const std::string log = testutil::ReadFile(env.home + "Logs/log.txt");
        QVERIFY(log.find("Application starting ") != std::string::npos);
        QVERIFY(log.find("Application exiting ") != std::string::npos);
        // find gives npos when a line is missing, but the two checks above rule that out before
        // the positions are compared.
        QVERIFY(log.find("Application starting ") < log.find("Application exiting "));
    }

    void backupOfTheNeverSavedDocumentWarns() {
        // The document holds no data and is never saved, so there is no file to copy: the
        // command says so, and asks for no folder.
        Environment env;
        QVERIFY(env.Start());
        QAction* backup =
            MenuAction(env.Frame()->FileMenu(), QStringLiteral("&Backup Document..."));
        QVERIFY(backup);
        backup->trigger();
        QCOMPARE(env.messages, std::vector<std::string>{"Now document not saved to disk."});
        QCOMPARE(env.captions, std::vector<std::string>{"Warning"});
        // BackupFolder is still unset, showing that no folder was asked for or stored.
        QVERIFY(!Settings::BackupFolder.Exists(env.app->SettingsStore()));
    }

    void documentPropertiesOfANeverSavedDocumentWarns() {
        Environment env;
        QVERIFY(env.Start());
        QApplication::setActiveWindow(env.Frame());
        guitest::Settle();
        QVERIFY(env.Frame()->isActiveWindow());
        // F7 goes to the active frame, as the shortcut needs. It gives the same warning as Backup
        // Document for the never-saved document.
        QTest::keyClick(env.Frame(), Qt::Key_F7);
        QCOMPARE(env.messages, std::vector<std::string>{"Now document not saved to disk."});
        QCOMPARE(env.captions, std::vector<std::string>{"Warning"});
    }
};

// QTEST_MAIN builds the application and runs each private slot as a test. The moc include is
// needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(MainFrameTest)
#include "mainframe_test.moc"
