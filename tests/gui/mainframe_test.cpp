// The main window's place, size and show state, always-on-top, full screen, tray menu and
// auto-save timer.

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QtTest>

#include "base/app/settings.h"
#include "guitestutil.h"

using guitest::Environment;

namespace {

std::unique_ptr<Environment> Restart(std::unique_ptr<Environment> env) {
    // A second start on the same settings file and program folder.
    const QString settings = env->dir.path() + QStringLiteral("/settings.ini");
    env->app->Finish();
    env->app = std::make_unique<CVazeradavApp>(settings);
    env->app->m_bShowTipAtStartUp = false;
    env->app->m_bShowSplash = false;
    env->app->QtDialogs().messageHook = [](const std::string&, const std::string&) {
        return MsgResult::Ok;
    };
    return env;
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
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
        Settings::MainFrameState.Write(store, 0);
        QVERIFY(env->Start());
        CMainFrame* frame = env->Frame();
        QVERIFY(!frame->isMaximized());
        frame->resize(640, 480);
        frame->move(30, 40);
        guitest::Settle();
        QCOMPARE(Settings::MainFrameWidth.Read(store), 640);
        frame->showMaximized();
        guitest::Settle();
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
        env.app->m_bMinimizeToTray = false;
        QVERIFY(env.Start());
        env.Frame()->move(50, 60);
        guitest::Settle();
        QCOMPARE(Settings::MainFrameX.Read(store), 50);
        env.Frame()->showMinimized();
        guitest::Settle();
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
        QCOMPARE(topmost->text(), QStringLiteral("&Always on top"));
        topmost->trigger();
        QVERIFY(env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Settings::Topmost.Read(env->app->SettingsStore()));
        QVERIFY(topmost->isChecked());
        env = Restart(std::move(env));
        QVERIFY(env->Start());
        QVERIFY(env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        env->Frame()->Action(kCmdAlwaysOnTop)->trigger();
        QVERIFY(!env->Frame()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!Settings::Topmost.Read(env->app->SettingsStore()));
    }

    void fullScreenHidesTheStatusBarAndSurvivesARestart() {
        auto env = std::make_unique<Environment>();
        QVERIFY(env->Start());
        env->Frame()->RunCommand(kCmdFullScreen);
        QVERIFY(env->Frame()->IsFullScreenMode());
        QVERIFY(!env->Frame()->statusBar()->isVisible());
        QVERIFY(env->Frame()->Action(kCmdFullScreen)->isChecked());
        env = Restart(std::move(env));
        QVERIFY(env->Start());
        QVERIFY(env->Frame()->IsFullScreenMode());
        env->Frame()->RunCommand(kCmdFullScreen);
        QVERIFY(!env->Frame()->IsFullScreenMode());
        QVERIFY(env->Frame()->statusBar()->isVisible());
    }

    void trayMenuHasItsFourCommands() {
        Environment env;
        QVERIFY(env.Start());
        QMenu* menu = env.Frame()->TrayIcon()->contextMenu();
        QStringList texts;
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
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QVERIFY(!env.Frame()->isVisible());
        } else {
            QVERIFY(env.Frame()->isVisible());
        }
        env.Frame()->RunCommand(kCmdTrayShow);
        guitest::Settle();
        QVERIFY(env.Frame()->isVisible());
        QVERIFY(!env.Frame()->isMinimized());
    }

    void autoSaveTimerFollowsItsPeriod() {
        Environment env;
        QVERIFY(env.Start());
        CMainFrame* frame = env.Frame();
        QVERIFY(frame->IsAutoSaveActive());
        QCOMPARE(frame->AutoSaveInterval(), 10 * 60000);
        frame->RestartAutoSave(5);
        QCOMPARE(frame->AutoSaveInterval(), 5 * 60000);
        frame->RestartAutoSave(0);  // a period of 0 would spin
        QVERIFY(!frame->IsAutoSaveActive());
        frame->RestartAutoSave(3);
        env.app->m_bAutoSaveEnable = false;
        frame->OnAutoSaveTimer();  // a tick with auto-save off stops the timer
        QVERIFY(!frame->IsAutoSaveActive());
        frame->RestartAutoSave(3);
        frame->close();
        QVERIFY(!frame->IsAutoSaveActive());
    }

    void startAndExitAreRecordedInTheTraceLog() {
        // By default the log window copies every event to Logs/log.txt in the program folder.
        Environment env;
        QVERIFY(env.Start());
        env.app->Finish();
        const std::string log = testutil::ReadFile(env.home + "Logs/log.txt");
        QVERIFY(log.find("Application starting ") != std::string::npos);
        QVERIFY(log.find("Application exiting ") != std::string::npos);
        QVERIFY(log.find("Application starting ") < log.find("Application exiting "));
    }

    void documentPropertiesOfANeverSavedDocumentWarns() {
        Environment env;
        QVERIFY(env.Start());
        QApplication::setActiveWindow(env.Frame());
        guitest::Settle();
        QVERIFY(env.Frame()->isActiveWindow());
        QTest::keyClick(env.Frame(), Qt::Key_F7);
        QCOMPARE(env.messages, std::vector<std::string>{"Now document not saved to disk."});
        QCOMPARE(env.captions, std::vector<std::string>{"Warning"});
    }
};

QTEST_MAIN(MainFrameTest)
#include "mainframe_test.moc"
