// The Edit and Help menus of the main window, and what the Tools menu hands its tools.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

#include <string>
#include <vector>

#include "base/tools/externaltool.h"
#include "base/xml/xmlparser.h"
#include "gui/help/helpwindow.h"
#include "gui/mainwnd/historycombo.h"
#include "gui/mainwnd/xmltreectrl.h"
#include "gui/settings/settingsdialog.h"
#include "guitestutil.h"

using guitest::Environment;

namespace {

// Selects the operation whose tree label matches exactly at any depth, fills both path boxes and
// clicks Run. A failed QVERIFY here returns only from this helper, so the calling test records the
// failure but keeps running its next steps.
void RunFromTree(Environment& env, const QString& label, const std::string& source,
                 const std::string& target) {
    const auto items =
        env.View()->Tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    // Guards the front() call below, which on an empty list would be undefined.
    QVERIFY(!items.isEmpty());
    env.View()->Tree()->setCurrentItem(items.front());
    env.View()->SourceCombo()->setEditText(QString::fromStdString(source));
    env.View()->TargetCombo()->setEditText(QString::fromStdString(target));
    env.View()->RunButton()->click();
}

// Answers every box with `answer`, recording the texts.
void AnswerBoxes(Environment& env, MsgResult answer) {
    // Replaces any earlier hook, so the last call decides the answer for every later box. The
    // lambda holds env by reference and must not be called after env is gone. The second string
    // argument is ignored. Only texts are kept, so tests clear env.messages before a step whose
    // boxes they count.
    env.app->QtDialogs().messageHook = [&env, answer](const std::string& text,
                                                      const std::string&) {
        env.messages.push_back(text);
        return answer;
    };
}

// Flattens each Open call into one vector, the command first and then its arguments. For example,
// Open("/usr/bin/diff", {"-u", "a"}) records {"/usr/bin/diff", "-u", "a"}. It reports success each
// time, so the code under test takes its success path and nothing is really launched.
class RecordingLauncher final : public ILauncher {
public:
    bool Open(const std::string& command, const std::vector<std::string>& arguments) override {
        calls.push_back({command});
        calls.back().insert(calls.back().end(), arguments.begin(), arguments.end());
        return true;
    }
    std::vector<std::vector<std::string>> calls;
};

// Triggers Help contents, then returns the first visible CHelpWindow among the top-level widgets,
// or nullptr. The window counts as top-level although its parent is the frame, because it is a
// window of its own. The search relies on trigger() having shown the window before it returns.
CHelpWindow* OpenHelp(Environment& env) {
    env.Frame()->Action(kCmdHelpContents)->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<CHelpWindow*>(widget); help && help->isVisible()) {
            return help;
        }
    }
    return nullptr;
}

}  // namespace

// Each slot builds and starts its own Environment, so no application state carries over from one
// slot to the next.
class MainMenusTest : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+Z puts back what the last run replaced, once the user agreed to a box naming it.
    void undoLastRunPutsTheOldTargetBack() {
        Environment env;
        QVERIFY(env.Start());
        // The action's presence, shortcut, text and place in the Edit menu are checked before the
        // undo itself is exercised.
        QAction* undo = env.Frame()->Action(kCmdUndoRun);
        QVERIFY(undo);
        QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(undo->text(), QStringLiteral("&Undo last run"));
        QVERIFY(env.Frame()->EditMenu()->actions().contains(undo));

        testutil::WriteFile(env.Path("in.txt"), "b\r\na\r\n");
        // The target already exists with other content, so the run replaces a file and the undo
        // has something to restore.
        testutil::WriteFile(env.Path("out.txt"), "what was there\r\n");
        RunFromTree(env, QStringLiteral("Sort lines by text"), env.Path("in.txt"),
                    env.Path("out.txt"));
        // The sorted output proves the run really took place before any undo is tried.
        QCOMPARE(testutil::ReadFile(env.Path("out.txt")), std::string("a\r\nb\r\n"));

        // No: nothing changes, and the run can still be undone.
        env.messages.clear();
        AnswerBoxes(env, MsgResult::No);
        undo->trigger();
        // Exactly one box is expected: the confirmation, which names the file that will be
        // restored.
        QCOMPARE(env.messages.size(), size_t(1));
        QVERIFY(env.messages[0].starts_with("Undo the last run?\n"));
        QVERIFY(env.messages[0].find(env.Path("out.txt") + " gets its old content back") !=
                std::string::npos);
        QCOMPARE(testutil::ReadFile(env.Path("out.txt")), std::string("a\r\nb\r\n"));

        // The same action is triggered again, this time with Yes, which proves that refusing
        // earlier left the undo available.
        AnswerBoxes(env, MsgResult::Yes);
        undo->trigger();
        QCOMPARE(testutil::ReadFile(env.Path("out.txt")), std::string("what was there\r\n"));
        // Success is reported in the status bar rather than in another box.
        QCOMPARE(env.Frame()->statusBar()->currentMessage(), QStringLiteral("Last run undone"));

        // The run is undone once only.
        env.messages.clear();
        // The hook still answers Yes, but the only box that appears is the notice that nothing is
        // left to undo.
        undo->trigger();
        QCOMPARE(env.messages, std::vector<std::string>{"There is no run to undo."});
    }

    void undoLastRunRemovesATargetTheRunCreated() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "b\r\na\r\n");
        RunFromTree(env, QStringLiteral("Sort lines by text"), env.Path("in.txt"),
                    env.Path("new.txt"));
        QVERIFY(QFile::exists(QString::fromStdString(env.Path("new.txt"))));
        // The run's own completion box is cleared first, so that messages[0] is the undo
        // confirmation.
        env.messages.clear();
        AnswerBoxes(env, MsgResult::Yes);
        // The command id is dispatched directly rather than through its QAction.
        env.Frame()->RunCommand(kCmdUndoRun);
        QVERIFY(env.messages[0].find(env.Path("new.txt") + " will be removed") !=
                std::string::npos);
        QVERIFY(!QFile::exists(QString::fromStdString(env.Path("new.txt"))));
        // Undoing removes only the target that the run created; the source stays byte for byte as
        // it was.
        QCOMPARE(testutil::ReadFile(env.Path("in.txt")), std::string("b\r\na\r\n"));
    }

    void everyHelpItemIsEnabledAndDoesSomething() {
        Environment env;
        QVERIFY(env.Start());
        RecordingLauncher launcher;
        // With the launcher installed, Support, Home page and the version check record what they
        // would open instead of opening it.
        env.app->SetLauncher(&launcher);
        for (const int command : {kCmdHelpContents, kCmdSupport, kCmdHomePage, kCmdCheckVersion}) {
            QVERIFY(env.Frame()->Action(command)->isEnabled());
        }
        const std::string page = "https://rivaduzodad.example/vazeradav";
        env.Frame()->Action(kCmdSupport)->trigger();
        env.Frame()->Action(kCmdHomePage)->trigger();
        // The version check shows a box whose text must contain the page. Answering Yes leads to
        // the third recorded launcher call.
        AnswerBoxes(env, MsgResult::Yes);
        env.Frame()->Action(kCmdCheckVersion)->trigger();
        QVERIFY(env.messages.back().find(page) != std::string::npos);
        // All three help items open the same page, one call each, in the order they were
        // triggered.
        QCOMPARE(launcher.calls,
                 (std::vector<std::vector<std::string>>{{page}, {page}, {page}}));
        // Cleared because launcher is a local declared after env. It is destroyed before env, and
        // the app must not be left holding its address while env is torn down.
        env.app->SetLauncher(nullptr);
    }

    // The help window is the program's own documentation: the catalogue's texts, the options'
    // tooltips and the command line's help.
    void helpContentsShowTheProgramsOwnTexts() {
        Environment env;
        QVERIFY(env.Start());
        // The frame is shown maximized first, so the help window has to come in front of it to
        // become the active window.
        env.Frame()->showMaximized();
        // A QPointer becomes null once the window is deleted, which the Escape check at the end
        // relies on.
        QPointer<CHelpWindow> help = OpenHelp(env);
        QVERIFY(help);
        // Pending activation events are processed before the active window is compared.
        guitest::Settle();
        QCOMPARE(QApplication::activeWindow(), help.data());
        QCOMPARE(help->parentWidget(), static_cast<QWidget*>(env.Frame()));
        const QString text = help->Browser()->toPlainText();
        // Maps the tree item back to its catalogue node. The node's "help" child text must appear
        // verbatim in the help page.
        const auto* node = CXMLTreeCtrl::ElementOf(
            env.View()->Tree()->findItems(QStringLiteral("Sort lines by text"),
                                          Qt::MatchExactly | Qt::MatchRecursive)
                .front());
        QVERIFY(node);
        // A separate settings page built from the app supplies the live tooltip text, so the help
        // is checked against the widget's actual tooltip.
        CSettingPages options(*env.app);
        for (const QString& part :
             {QStringLiteral("Sort lines by text"),
              QString::fromStdString(node->GetChildValue("help")),
              QStringLiteral("Keep old files for undo up to:"),
              options.UndoLimitSpin()->toolTip(),
              QStringLiteral("Keep a log"),
              QStringLiteral("vazeradav-cli run [--answer TEXT]"),
              QStringLiteral("--descending   every sort puts the greatest first")}) {
            QVERIFY2(text.contains(part), qPrintable(part));
        }
        QStringList contents;
        // Entries are trimmed, so whitespace around a title in the contents list does not affect
        // the match.
        for (int i = 0; i < help->Contents()->count(); ++i) {
            contents << help->Contents()->item(i)->text().trimmed();
        }
        for (const char* title : {"Operations", "Sorting", "Options", "General", "Text",
                                  "Runs and memory", "Logging", "Command line"}) {
            QVERIFY2(contents.contains(QString::fromLatin1(title)), title);
        }

        // A hit selects the found text in the browser; text that does not occur makes FindNext
        // return false.
        QVERIFY(help->FindNext(QStringLiteral("--descending")));
        QVERIFY(help->Browser()->textCursor().hasSelection());
        QVERIFY(!help->FindNext(QStringLiteral("no such words anywhere")));

        // Asking again brings the same window back; Escape closes and frees it.
        QCOMPARE(OpenHelp(env), help.data());
        guitest::Settle();
        QTest::keySequence(help->Browser(), QKeySequence(Qt::Key_Escape));
        // deleteLater only takes effect when a DeferredDelete event is handled. Sending those
        // posted events here carries it out, so the QPointer can be checked for null right away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(help.isNull());
    }

    // A tool's placeholders become the paths in the main window's boxes.
    void aToolGetsTheSourceAndTargetOfTheMainWindow() {
        Environment env;
        QVERIFY(env.Start());
        RecordingLauncher launcher;
        env.app->SetLauncher(&launcher);
        auto tool = std::make_unique<CExternalTool>();
        tool->m_strTitle = "Compare";
        tool->m_strCommand = "/usr/bin/diff";
        // Traced with the boxes below: "-u", then "/data/my texts/in put.txt" kept as one argument
        // despite its spaces, then "/data/out.txt", then "--dir=/data/my texts". $(SOURCE_DIR) is
        // the source folder without a trailing slash.
        tool->m_strArguments = "-u $(SOURCE) $(TARGET) --dir=$(SOURCE_DIR)";
        // The app's tool list takes ownership through the unique_ptr.
        env.app->m_arrExternalTools.push_back(std::move(tool));
        env.View()->SourceCombo()->setEditText(QStringLiteral("/data/my texts/in put.txt"));
        env.View()->TargetCombo()->setEditText(QStringLiteral("/data/out.txt"));

        QMenu* tools = env.Frame()->ToolsMenu();
        // The signal is emitted by hand so the menu is filled as it would be just before showing,
        // without opening it.
        emit env.Frame()->toolsMenuAboutToShow(tools);
        QAction* compare = nullptr;
        for (QAction* action : tools->actions()) {
            // Matched by prefix; if several actions start with "Compare", the last one is kept.
            if (action->text().startsWith(QStringLiteral("Compare"))) {
                compare = action;
            }
        }
        QVERIFY(compare);
        compare->trigger();
        QCOMPARE(launcher.calls, (std::vector<std::vector<std::string>>{
                                     {"/usr/bin/diff", "-u", "/data/my texts/in put.txt",
                                      "/data/out.txt", "--dir=/data/my texts"}}));
        // Cleared for the same reason as in the help-items slot: launcher dies before env.
        env.app->SetLauncher(nullptr);
    }
};

QTEST_MAIN(MainMenusTest)
#include "mainmenus_test.moc"
