// The main window driven through its real widgets.

#include <filesystem>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTreeWidget>
#include <QtTest>

#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "base/settings/settingsstore.h"
#include "gui/common/icons.h"
#include "gui/mainwnd/filepropertiesdialog.h"
#include "gui/mainwnd/historycombo.h"
#include "gui/mainwnd/xmltreectrl.h"
#include "gui/ops/findresultswindow.h"
#include "gui/ops/progressdialog.h"
#include "gui/ops/splitpartsinput.h"
#include "gui/settings/settingsdialog.h"
#include "gui/stats/statisticdlg.h"
#include "guitestutil.h"

using guitest::Environment;

namespace {

// Searches the whole tree for an exact label and returns the first match, or nullptr when nothing
// matches.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& label) {
    const auto items = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.front();
}

// Sets only the edit texts. No history entry is added here; history changes come from SavePaths or
// a run.
void SetPaths(CVazeradavView* view, const std::string& source, const std::string& target) {
    view->SourceCombo()->setEditText(QString::fromStdString(source));
    view->TargetCombo()->setEditText(QString::fromStdString(target));
}

}  // namespace

// Each slot starts a fresh Environment. A slot ending in _data supplies the rows for the slot of
// the same name, which QtTest runs once per row.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartShowsPlaceholdersAsHintsOnly() {
        Environment env;
        QVERIFY(env.Start());
        CVazeradavView* view = env.View();
        QCOMPARE(view->SourceCombo()->currentText(), QString());
        QCOMPARE(view->SourceCombo()->lineEdit()->placeholderText(),
                 QStringLiteral("<Please enter a source file path>"));
        QCOMPARE(view->TargetCombo()->currentText(), QString());
        QCOMPARE(view->TargetCombo()->lineEdit()->placeholderText(),
                 QStringLiteral("<Please enter a target file path>"));
        // Both histories start empty, so the placeholder text never appears as an entry.
        QCOMPARE(view->SourceCombo()->Entries(), QStringList());
        QCOMPARE(view->TargetCombo()->Entries(), QStringList());
        // Run asks for a path instead of trying to open the hint.
        view->RunButton()->click();
        // With an empty source, Run stops at the source check, and exactly this one box appears.
        QCOMPARE(env.messages,
                 std::vector<std::string>{"Please enter a existing source text file path"});
        // Nothing has been opened, so the window title is the bare program name.
        QCOMPARE(env.Frame()->windowTitle(), QStringLiteral("Vazeradav"));
        // The shipped catalogue selects an operation: its help text is in the label.
        QVERIFY(view->Tree()->currentItem() != nullptr);
        QVERIFY(view->Description()->text() != QStringLiteral("111"));
    }

    void pathsAndHistoriesSurviveARestart() {
        Environment env;
        QVERIFY(env.Start());
        SetPaths(env.View(), "/data/a.txt", "/data/b.txt");
        // The first app is finished before a second is built on the same settings.ini in the test
        // folder. Whatever the second one shows can only come from that file.
        env.app->Finish();
        env.app = std::make_unique<CVazeradavApp>(env.dir.path() + QStringLiteral("/settings.ini"));
        // Set by hand because this app is built here and not by Environment.
        env.app->m_bShowTipAtStartUp = false;
        env.app->m_bShowSplash = false;
        QVERIFY(env.Start());
        QCOMPARE(env.View()->SourceCombo()->currentText(), QStringLiteral("/data/a.txt"));
        // SetPaths had put the path only in the edit text, yet after the restart it is also a
        // history entry.
        QVERIFY(env.View()->SourceCombo()->Entries().contains(QStringLiteral("/data/a.txt")));
        QCOMPARE(env.View()->TargetCombo()->currentText(), QStringLiteral("/data/b.txt"));
    }

    // Settings written before the hint was one: the stored hint goes, the paths stay in their
    // order, most recent first.
    void storedPlaceholdersAreDroppedAndTheOrderKept() {
        Environment env;
        // The store is seeded before Start, so the view reads these values when it is first built.
        ISettingsStore& store = env.app->SettingsStore();
        const std::string placeholder = "<Please enter a source file path>";
        // Indexed keys hold the history entries; the key without an index holds the current text.
        store.WriteString("CVazeradavView", "m_cbSourceFilePath0", "/data/zebra.txt");
        store.WriteString("CVazeradavView", "m_cbSourceFilePath1", placeholder);
        store.WriteString("CVazeradavView", "m_cbSourceFilePath2", "/data/apple.txt");
        store.WriteString("CVazeradavView", "m_cbSourceFilePath", placeholder);
        QVERIFY(env.Start());
        CHistoryCombo* source = env.View()->SourceCombo();
        QCOMPARE(source->currentText(), QString());
        // Zebra stays ahead of apple, so the stored order is kept rather than sorted. The
        // placeholder stored at index 1 is dropped without leaving a gap.
        QCOMPARE(source->Entries(), (QStringList{QStringLiteral("/data/zebra.txt"),
                                                 QStringLiteral("/data/apple.txt")}));
        // Typing the hint itself adds nothing either.
        source->AddToHistory(QString::fromStdString(placeholder));
        // A whitespace-only entry is ignored too, so the count stays at the two real paths.
        source->AddToHistory(QStringLiteral("   "));
        QCOMPARE(source->count(), 2);
    }

    void historyListsTheMostRecentFirstAfterARestart() {
        Environment env;
        QVERIFY(env.Start());
        // Each SavePaths puts its path on top. Saving b, then c, then a leaves a, c, b.
        for (const char* path : {"/data/b.txt", "/data/c.txt", "/data/a.txt"}) {
            SetPaths(env.View(), path, "/data/out.txt");
            QVERIFY(env.View()->SavePaths(false));
        }
        const QStringList expected{QStringLiteral("/data/a.txt"), QStringLiteral("/data/c.txt"),
                                   QStringLiteral("/data/b.txt")};
        QCOMPARE(env.View()->SourceCombo()->Entries(), expected);
        env.app->Finish();
        env.app = std::make_unique<CVazeradavApp>(env.dir.path() + QStringLiteral("/settings.ini"));
        env.app->m_bShowTipAtStartUp = false;
        env.app->m_bShowSplash = false;
        QVERIFY(env.Start());
        QCOMPARE(env.View()->SourceCombo()->Entries(), expected);
        // After the restart the current text is the top entry of the history.
        QCOMPARE(env.View()->SourceCombo()->currentText(), QStringLiteral("/data/a.txt"));
    }

    // A folder typed over a history entry inside it: completion offers the entry, but F5
    // (which reaches the window while the offer is open) runs the folder as typed.
    void runTakesTheTypedPathNotACompletion() {
        Environment env;
        QVERIFY(env.Start());
        // The folder holds in.txt, and that file is saved to the history so the completer has an
        // entry under the typed folder's prefix.
        QVERIFY(QDir().mkpath(QString::fromStdString(env.Path("dir"))));
        testutil::WriteFile(env.Path("dir/in.txt"), "b\r\na\r\n");
        SetPaths(env.View(), env.Path("dir/in.txt"), env.Path("out.txt"));
        QVERIFY(env.View()->SavePaths(false));
        env.View()->Tree()->setCurrentItem(
            FindItem(env.View()->Tree(), QStringLiteral("Sort lines by text")));
        QLineEdit* edit = env.View()->SourceCombo()->lineEdit();
        // Cleared and focused so that keyClicks types the folder character by character, which
        // opens the completion popup.
        edit->clear();
        edit->setFocus();
        const QString typed = QString::fromStdString(env.Path("dir"));
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(env.View()->SourceCombo()->currentText(), typed);
        QAbstractItemView* offer = env.View()->SourceCombo()->completer()->popup();
        QVERIFY(offer->isVisible());
        // F5 goes to the popup, which holds focus while the completion is offered.
        QTest::keyClick(offer, Qt::Key_F5);
        QVERIFY(!offer->isVisible());
        // The stored source is the typed folder, not the offered file.
        QCOMPARE(QString::fromStdString(Settings::SourceFilePath.Read(env.app->SettingsStore())),
                 typed);
        // The folder is no text file: the run fails and writes nothing.
        QVERIFY(!QFile::exists(QString::fromStdString(env.Path("out.txt"))));
        QCOMPARE(env.messages.size(), size_t{1});
        QVERIFY(env.messages[0].find(env.Path("dir")) != std::string::npos);
        QVERIFY(env.messages[0].find("in.txt") == std::string::npos);
        // The typed folder is moved to the top of the history.
        QCOMPARE(env.View()->SourceCombo()->itemText(0), typed);
    }

    void descendingIsOfferedOnlyForSorts_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        // The two sort rows expect the check box enabled. Every other row, including the "Sorting"
        // folder node, expects it disabled.
        QTest::newRow("sort by text") << QStringLiteral("Sort lines by text") << true;
        QTest::newRow("sort by length") << QStringLiteral("Sort lines by length") << true;
        QTest::newRow("find") << QStringLiteral("Find a word") << false;
        QTest::newRow("shuffle") << QStringLiteral("Shuffle lines") << false;
        QTest::newRow("reverse") << QStringLiteral("Reverse line order") << false;
        QTest::newRow("split") << QStringLiteral("Split into parts") << false;
        QTest::newRow("folder") << QStringLiteral("Sorting") << false;
    }
    void descendingIsOfferedOnlyForSorts() {
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        Environment env;
        QVERIFY(env.Start());
        QTreeWidgetItem* item = FindItem(env.View()->Tree(), label);
        QVERIFY2(item, qPrintable(label));
        env.View()->Tree()->setCurrentItem(item);
        QCOMPARE(env.View()->DescendingCheck()->isEnabled(), enabled);
    }

    void historyReplacesCaseVariantsAndKeepsTen() {
        CHistoryCombo combo;
        // Adds /f0 to /f9. Each new entry goes on top, so /f9 ends first and /f0 last.
        for (int i = 0; i < 10; ++i) {
            combo.AddToHistory(QStringLiteral("/f%1").arg(i));
        }
        // The text is trimmed to "/F3". It replaces "/f3" without regard to letter case and moves
        // to the top, so the count stays 10.
        combo.AddToHistory(QStringLiteral("  /F3  "));
        QCOMPARE(combo.count(), 10);
        QCOMPARE(combo.itemText(0), QStringLiteral("/F3"));
        QVERIFY(!combo.Entries().contains(QStringLiteral("/f3")));
        // An eleventh distinct entry pushes the bottom one, /f0, out of the list.
        combo.AddToHistory(QStringLiteral("/eleventh"));
        QCOMPARE(combo.count(), 10);
        QVERIFY(!combo.Entries().contains(QStringLiteral("/f0")));  // the bottom one went
    }

    void runWithEmptyTargetWarnsAndStartsNothing() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "b\r\na\r\n");
        SetPaths(env.View(), env.Path("in.txt"), "");
        env.View()->RunButton()->click();
        QCOMPARE(env.messages,
                 std::vector<std::string>{"Please enter a valid target text file path"});
        // This box uses the warning caption, unlike the information boxes of completed runs.
        QCOMPARE(env.captions, std::vector<std::string>{"Warning"});
        // An empty history means no operation ever began.
        QVERIFY(env.History().empty());
        // The source was stored before the target was found empty.
        QCOMPARE(QString::fromStdString(Settings::SourceFilePath.Read(env.app->SettingsStore())),
                 QString::fromStdString(env.Path("in.txt")));
    }

    void folderNodeRefuses() {
        Environment env;
        QVERIFY(env.Start());
        SetPaths(env.View(), env.Path("in.txt"), env.Path("out.txt"));
        env.View()->Tree()->setCurrentItem(FindItem(env.View()->Tree(), QStringLiteral("Sorting")));
        env.View()->RunButton()->click();
        // Choosing a folder node is refused before any file is touched, so the missing in.txt is
        // never reported.
        QCOMPARE(env.messages, std::vector<std::string>{"Please select a operation (not folder)"});
        QVERIFY(env.History().empty());
    }

    void sortRunsThroughTheProgressDialog() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "b\r\na\r\nc\r\n");
        SetPaths(env.View(), env.Path("in.txt"), env.Path("out.txt"));
        env.View()->Tree()->setCurrentItem(
            FindItem(env.View()->Tree(), QStringLiteral("Sort lines by text")));
        env.View()->RunButton()->click();
        // The output is read right after click(), so the whole run, progress dialog included, has
        // finished when click() returns.
        QCOMPARE(testutil::ReadFile(env.Path("out.txt")), std::string("a\r\nb\r\nc\r\n"));
        QCOMPARE(env.messages, std::vector<std::string>{"Operation complete"});
        QCOMPARE(env.captions, std::vector<std::string>{"Information"});
        const std::string history = env.History();
        QVERIFY(history.find("> Begin operation : Sort lines by text\r\n") != std::string::npos);
        QVERIFY(history.find("> End operation : Sort lines by text\r\n") != std::string::npos);
        // The shared failure flag is zero after a run that succeeded.
        QCOMPARE(g_bOperationFailed.load(), 0);
    }

    // The status bar names the run as the tree does, with the operation's own name beside it,
    // and counts one line as one.
    void summaryNamesThePickedLabel() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "only\r\n");
        SetPaths(env.View(), env.Path("in.txt"), env.Path("out.txt"));
        env.View()->Tree()->setCurrentItem(
            FindItem(env.View()->Tree(), QStringLiteral("Sort lines by length")));
        env.View()->RunButton()->click();
        QCOMPARE(env.messages, std::vector<std::string>{"Operation complete"});
        const QString status = env.Frame()->statusBar()->currentMessage();
        // Only the start is compared because a duration follows. The operation's own name sits in
        // brackets, and a count of one gives "1 line" in the singular.
        QVERIFY2(status.startsWith(QStringLiteral(
                     "Sort lines by length (Quick Sort In Memory1): 1 line read, 1 written in ")),
                 qPrintable(status));
    }

    // A failed run is told after its box: the history ends it as failed, and the status bar
    // says what failed and why in one line until the next run, even after a menu's tip passed.
    void failingRunIsToldInTheHistoryAndTheStatusBar_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("failure");
        // SOURCE and TARGET in the failure text are replaced by the full paths before comparing.
        QTest::newRow("missing source")
            << QStringLiteral("Sort lines by text") << QStringLiteral("missing.txt")
            << QStringLiteral("out.txt")
            << QStringLiteral(
                   "Sort lines by text (Quick Sort In Memory) failed: Can't load file "
                   "SOURCE: No such file or directory");
        // The folder "no" does not exist, so saving fails after the source has been read.
        QTest::newRow("target in a missing folder")
            << QStringLiteral("Sort lines by length") << QStringLiteral("in.txt")
            << QStringLiteral("no/out.txt")
            << QStringLiteral(
                   "Sort lines by length (Quick Sort In Memory1) failed: Can't save "
                   "file TARGET: No such file or directory");
    }
    void failingRunIsToldInTheHistoryAndTheStatusBar() {
        QFETCH(QString, label);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, failure);
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "b\r\na\r\n");
        // Both names are joined to the test folder; only in.txt is actually written.
        const std::string sourcePath = env.Path(source.toStdString());
        const std::string targetPath = env.Path(target.toStdString());
        SetPaths(env.View(), sourcePath, targetPath);
        env.View()->Tree()->setCurrentItem(FindItem(env.View()->Tree(), label));
        env.View()->RunButton()->click();
        // One box per failed run.
        QCOMPARE(env.messages.size(), size_t{1});
        const QString expected =
            failure.replace(QStringLiteral("SOURCE"), QString::fromStdString(sourcePath))
                .replace(QStringLiteral("TARGET"), QString::fromStdString(targetPath));
        QCOMPARE(env.Frame()->statusBar()->currentMessage(), expected);
        // The message must still be there after clearMessage is called.
        env.Frame()->statusBar()->clearMessage();
        QCOMPARE(env.Frame()->statusBar()->currentMessage(), expected);
        const std::string history = env.History();
        QVERIFY(history.find("> Begin operation : " + label.toStdString() + "\r\n") !=
                std::string::npos);
        QVERIFY2(history.find("> End operation : " + label.toStdString() + " (failed)\r\n") !=
                     std::string::npos,
                 history.c_str());
        QCOMPARE(g_bOperationFailed.load(), 0);  // cleared for the next run
        // A failed run leaves no target file behind.
        QVERIFY(!std::filesystem::exists(targetPath));
    }

    void stopEndsTheRunAndLeavesTheTargetAsItWas() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "banana\r\ncab\r\n");
        testutil::WriteFile(env.Path("out.txt"), "old\r\n");
        SetPaths(env.View(), env.Path("in.txt"), env.Path("out.txt"));
        env.View()->Tree()->setCurrentItem(
            FindItem(env.View()->Tree(), QStringLiteral("Sort lines by symbols")));
        // This answers the symbols prompt that the sort by symbols asks for.
        env.answers = {"ab"};
        QString titleAfterStop;
        QString phase;
        int barMaximum = -1;
        int barValue = -1;
        bool stillOpenAfterEscape = false;
        // The prompt comes from the worker while the progress dialog is open, once the source
        // has been read.
        env.onPrompt = [&] {
            CProgressDialog* progress = env.View()->RunningProgress();
            QVERIFY(progress);
            progress->ShowProgress();
            phase = progress->findChild<QLabel*>(QStringLiteral("phase"))->text();
            barMaximum = progress->findChild<QProgressBar*>()->maximum();
            barValue = progress->findChild<QProgressBar*>()->value();
            // Escape, Return and close() are each tried in turn; the dialog must still be visible
            // after all three. Only the stop button ends the run.
            QTest::keyClick(progress, Qt::Key_Escape);
            QTest::keyClick(progress, Qt::Key_Return);
            progress->close();
            stillOpenAfterEscape = progress->isVisible();
            progress->findChild<QPushButton*>(QStringLiteral("stop"))->click();
            // Clicking stop retitles the dialog at once, before the run has actually ended.
            titleAfterStop = progress->windowTitle();
        };
        env.View()->RunButton()->click();
        // A determinate bar: all of the source was read and its lines counted.
        QCOMPARE(phase, QStringLiteral("Counting lines"));
        QCOMPARE(barMaximum, 1000);
        // Maximum and value are equal, so the bar was full when the prompt came.
        QCOMPARE(barValue, 1000);
        QVERIFY(stillOpenAfterEscape);
        QCOMPARE(titleAfterStop, QStringLiteral("Stopping ..."));
        QCOMPARE(env.prompts, std::vector<std::string>{"Enter symbols"});
        // The run was abandoned: the target is as it was, and no temporary file is left.
        QCOMPARE(testutil::ReadFile(env.Path("out.txt")), std::string("old\r\n"));
        // Files are counted with hidden ones included, so a leftover temporary file would raise
        // the count.
        QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        // The dialog is gone once the run is over.
        QVERIFY(env.View()->RunningProgress() == nullptr);
        QCOMPARE(env.messages, std::vector<std::string>{"Operation stopped"});
        QCOMPARE(env.captions, std::vector<std::string>{"Information"});
        const std::string history = env.History();
        QVERIFY(history.find("> End operation : Sort lines by symbols (stopped)\r\n") !=
                std::string::npos);
        // The stopped run names both its tree label and its operation.
        QCOMPARE(env.Frame()->statusBar()->currentMessage(),
                 QStringLiteral("Sort lines by symbols (Quick Sort In Memory3): stopped"));
        QCOMPARE(g_bOperationFailed.load(), 0);  // cleared for the next run
    }

    void findListsItsHitsInOneWindow() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "a cat here\r\nno\r\ncatalogue\r\nthe cat\r\n");
        SetPaths(env.View(), env.Path("in.txt"), env.Path("out.txt"));
        env.View()->Tree()->setCurrentItem(FindItem(env.View()->Tree(), QStringLiteral("Find a word")));
        env.answers = {"cat"};
        env.View()->RunButton()->click();
        // One box for the run, none per hit.
        QCOMPARE(env.messages, std::vector<std::string>{"Operation complete"});
        CFindResultsWindow* results = env.app->QtDialogs().FindResults();
        QVERIFY(results);
        QVERIFY(results->isVisible());
        CFindResultsModel& model = results->Model();
        QCOMPARE(model.rowCount(), 3);
        const struct {
            int line;
            bool word;
            const char* text;
            const char* message;
        } expected[] = {
            {1, true, "a cat here", "Finded word on line0"},
            {3, false, "catalogue", "Fended charline on line2"},
            {4, false, "the cat", "Fended charline on line3"},
        };
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(model.Row(row).line, expected[row].line);
            QCOMPARE(model.Row(row).wholeWord, expected[row].word);
            QCOMPARE(model.Row(row).text, QString::fromLatin1(expected[row].text));
            QCOMPARE(model.Row(row).message, QString::fromLatin1(expected[row].message));
        }
        QVERIFY(results->findChild<QLabel*>(QStringLiteral("heading"))
                    ->text()
                    .endsWith(QStringLiteral(": 3 hits")));
        // Find writes nothing, hence 0 written; all 4 lines are read.
        QVERIFY(env.Frame()->statusBar()->currentMessage().startsWith(
            QStringLiteral("Find a word (Find): 4 lines read, 0 written, 3 hits in ")));

        // Copy takes the chosen rows, or all; Save writes them.
        results->View()->selectRow(1);
        results->Copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3\tinside a word\tcatalogue\n"));
        // With no selection, Save writes every row, each ending in CR LF.
        results->View()->clearSelection();
        const QString saved = QString::fromStdString(env.Path("hits.txt"));
        // Registers an answer for the next modal QFileDialog, which Save opens to ask for a path.
        env.modals.Expect<QFileDialog>(
            [&](QFileDialog& dialog) { guitest::ChooseFile(dialog, saved); });
        QVERIFY(results->Save());
        QCOMPARE(testutil::ReadFile(saved.toStdString()),
                 std::string("1\tword\ta cat here\r\n3\tinside a word\tcatalogue\r\n"
                             "4\tinside a word\tthe cat\r\n"));

        // The next run starts a new list.
        testutil::WriteFile(env.Path("in.txt"), "cat\r\n");
        env.answers = {"cat"};
        env.View()->RunButton()->click();
        // The same model is reused, and its rows are reset for the new run: one hit now.
        QCOMPARE(model.rowCount(), 1);
    }

    void promptFromTheWorkerUsesTheRealDialog() {
        Environment env;
        QVERIFY(env.Start());
        // With the hook cleared, the worker's prompt opens the real dialog, which the modal
        // handler below answers.
        env.app->QtDialogs().promptHook = nullptr;  // the real value prompt this time
        testutil::WriteFile(env.Path("in.txt"), "1\r\n2\r\n3\r\n4\r\n");
        SetPaths(env.View(), env.Path("in.txt"), env.Path("part.txt"));
        env.View()->Tree()->setCurrentItem(
            FindItem(env.View()->Tree(), QStringLiteral("Split into parts")));
        // Answered as a user would: type into it and press OK.
        QString title;
        env.modals.Expect<CDlgSplitPartsInput>([&](CDlgSplitPartsInput& prompt) {
            title = prompt.windowTitle();
            auto* edit = prompt.findChild<QLineEdit*>(QStringLiteral("value"));
            QVERIFY(edit);
            // Two parts of four lines give two lines each. The files are named after part.txt with
            // a two-digit number.
            edit->setText(QStringLiteral("2"));
            prompt.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        env.View()->RunButton()->click();
        QCOMPARE(testutil::ReadFile(env.Path("part01.txt")), std::string("1\r\n2\r\n"));
        QCOMPARE(testutil::ReadFile(env.Path("part02.txt")), std::string("3\r\n4\r\n"));
        // The title says what it asks.
        QCOMPARE(title, QStringLiteral("Enter a number parts what need to split file"));
        // Confirms that the expected dialog actually appeared and was answered.
        QVERIFY(env.modals.AllAnswered());
    }

    void statisticsWindowFollowsItsLinks() {
        Environment env;
        QVERIFY(env.Start());
        // Counts per word: b once, a twice, c three times.
        testutil::WriteFile(env.Path("in.txt"), "b a a\r\nc c c\r\n");
        CStatiscticDlg dialog(QString::fromStdString(env.Path("in.txt")), env.Frame());
        dialog.SetReportPath(QString::fromStdString(env.Path("Stat.html")));
        // Building also writes the report to the path set above.
        dialog.Build();
        {
            QTextBrowser* view = dialog.View();
            QVERIFY(view);
            const auto wordOrder = [&] {
                std::string order;
                for (const auto& w : dialog.Statistics().GetShownWords()) {
                    order += w.strWord;
                }
                return order;
            };
            // The first order is by count ascending: b(1), a(2), c(3).
            QCOMPARE(wordOrder(), std::string("bac"));
            const auto click = [&](const char* address) {
                emit view->anchorClicked(QUrl(QString::fromLatin1(address)));
                // Each click waits for the report before the order is read, so the order reflects
                // that click.
                dialog.WaitForReport();
            };
            click("app:0");
            // app:0 sorts by word, and a second app:0 reverses it.
            QCOMPARE(wordOrder(), std::string("abc"));
            click("APP:0");  // any letter case
            QCOMPARE(wordOrder(), std::string("cba"));
            click("app:1");
            QCOMPARE(wordOrder(), std::string("bac"));  // counts 1, 2, 3
            click("app:3");
            // app:3 leaves the list unfiltered.
            QVERIFY(!dialog.Statistics().IsFiltered());
            // The page shows what the file holds after the last command.
            QVERIFY(view->toPlainText().contains(QStringLiteral("Count of Lines")));
            // Other addresses are never navigated.
            const QString before = view->toHtml();
            // The foreign link leaves the page's HTML unchanged.
            emit view->anchorClicked(QUrl(QStringLiteral("http://example.org/")));
            QCOMPARE(view->toHtml(), before);
        }
        QVERIFY(QFile::exists(QString::fromStdString(env.Path("Stat.html"))));
    }

    void statisticsWindowShowsTheCharactersOfTheFile() {
        Environment env;
        QVERIFY(env.Start());
        // The source text is UTF-8, and a wrong reading would turn the letters into replacement
        // characters.
        testutil::WriteFile(env.Path("in.txt"), "Straße жук\r\n");
        CStatiscticDlg dialog(QString::fromStdString(env.Path("in.txt")), env.Frame());
        dialog.SetReportPath(QString::fromStdString(env.Path("Stat.html")));
        QVERIFY(dialog.Build());
        const QString text = dialog.View()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Straße")));
        QVERIFY(text.contains(QStringLiteral("жук")));
        QVERIFY(text.contains(QStringLiteral("ß")));
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }

    void statisticsOfAnEmptyFileSaysSoInsteadOfAnEmptyWindow() {
        Environment env;
        QVERIFY(env.Start());
        // No bytes, and bytes after which the text ends at once (Ctrl-Z): no lines either way.
        for (const std::string& bytes : {std::string(), std::string("\x1A"
                                                                    "text")}) {
            env.messages.clear();
            env.captions.clear();
            const std::string path = env.Path("empty.txt");
            testutil::WriteFile(path, bytes);
            CStatiscticDlg dialog(QString::fromStdString(path), env.Frame());
            // Build fails and no view is made, so no empty window opens; a box names the path
            // instead.
            QVERIFY(!dialog.Build());
            QVERIFY(dialog.View() == nullptr);
            // The box ends with the full path after a line break.
            QCOMPARE(env.messages, std::vector<std::string>{"The file is empty\n" + path});
            QCOMPARE(env.captions, std::vector<std::string>{"Information"});
        }
        // Lines without words still have a report: their count and their symbols.
        env.messages.clear();
        testutil::WriteFile(env.Path("separators.txt"), " - \r\n");
        CStatiscticDlg separators(QString::fromStdString(env.Path("separators.txt")), env.Frame());
        // A line with only separators still yields a report and no box.
        QVERIFY(separators.Build());
        QVERIFY(separators.View() != nullptr);
        QVERIFY(env.messages.empty());
    }

    void propertiesCountTheLinesAside() {
        Environment env;
        QVERIFY(env.Start());
        // The last line has no line end but still counts, giving 3.
        testutil::WriteFile(env.Path("in.txt"), "a\r\nb\r\nc");
        const auto hasLabel = [](const QWidget& dialog, const QString& text) {
            for (const QLabel* label : dialog.findChildren<QLabel*>()) {
                if (label->text() == text) {
                    return true;
                }
            }
            return false;
        };
        {
            CFilePropertiesDialog dialog(QString::fromStdString(env.Path("in.txt")), {},
                                         env.Frame());
            // The count comes from the thread pool, then through the event loop.
            QThreadPool::globalInstance()->waitForDone();
            guitest::Settle();
            QVERIFY(hasLabel(dialog, QStringLiteral("3")));
            QVERIFY(hasLabel(dialog, QStringLiteral("in.txt")));
            // What the text is written in, and how its lines end.
            QVERIFY(hasLabel(dialog, QStringLiteral("UTF-8")));
            QVERIFY(hasLabel(dialog, QStringLiteral("CR LF")));
        }
        // Lines end with CR alone only in a file with no LF at all: the count and the line ends
        // shown follow the rule every reader follows.
        std::string lateLf;
        // Gives 80000 bytes of CR-ended pieces before the only LF. An expected count of 1 means
        // those CRs are not taken as line ends once an LF occurs anywhere.
        for (int i = 0; i < 40000; ++i) {
            lateLf += "x\r";
        }
        const struct {
            std::string bytes;
            QString lines;
            QString ends;
        } kCrFiles[] = {{"a\rb\rc\r", QStringLiteral("3"), QStringLiteral("CR")},
                        {lateLf + "y\n", QStringLiteral("1"), QStringLiteral("mixed")}};
        for (const auto& file : kCrFiles) {
            testutil::WriteFile(env.Path("cr.txt"), file.bytes);
            CFilePropertiesDialog dialog(QString::fromStdString(env.Path("cr.txt")), {},
                                         env.Frame());
            QThreadPool::globalInstance()->waitForDone();
            guitest::Settle();
            QVERIFY2(hasLabel(dialog, file.lines), qPrintable(file.lines));
            QVERIFY2(hasLabel(dialog, file.ends), qPrintable(file.ends));
        }
        // A dialog that goes before its count is done drops the count.
        { CFilePropertiesDialog gone(QString::fromStdString(env.Path("in.txt")), {}, env.Frame()); }
        QThreadPool::globalInstance()->waitForDone();
        guitest::Settle();
    }

    // What the options choose reaches every reading of a file: the run, the statistics and the
    // properties. The lines are Windows-1251 bytes, too few for the detector to judge: "ёж",
    // "як", "Ёлка". By their letters Ё (U+0401) < я (U+044F) < ё (U+0451); read as Windows-1252
    // they are other letters, in another order.
    void optionsDecideHowFilesAreRead_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QByteArray>("sorted");
        QTest::addColumn<QString>("firstWord");
        const QByteArray byLetters("\xA8\xEB\xEA\xE0\r\n\xFF\xEA\r\n\xB8\xE6\r\n");
        // Columns: the encoding and code page chosen in the options, the encoding the properties
        // should show, the bytes the sort should write, and the first word the statistics should
        // list.
        QTest::newRow("automatic, falling back to the default")
            << QStringLiteral("Automatic") << QStringLiteral("windows-1252")
            << QStringLiteral("windows-1252")
            << QByteArray("\xA8\xEB\xEA\xE0\r\n\xB8\xE6\r\n\xFF\xEA\r\n")
            << QStringLiteral("\u00B8\u00E6");
        QTest::newRow("fixed") << QStringLiteral("windows-1251") << QStringLiteral("windows-1252")
                               << QStringLiteral("windows-1251") << byLetters
                               << QStringLiteral("\u0451\u0436");
        QTest::newRow("automatic, falling back to the chosen code page")
            << QStringLiteral("Automatic") << QStringLiteral("windows-1251")
            << QStringLiteral("windows-1251") << byLetters << QStringLiteral("\u0451\u0436");
    }
    void optionsDecideHowFilesAreRead() {
        QFETCH(QString, encoding);
        QFETCH(QString, codePage);
        QFETCH(QString, used);
        QFETCH(QByteArray, sorted);
        QFETCH(QString, firstWord);
        Environment env;
        QVERIFY(env.Start());
        env.modals.Expect<CSettingsDialog>([&](CSettingsDialog& options) {
            CSettingPages* page = options.Pages();
            QComboBox* encodings = page->TextEncodingCombo();
            // The lists name each encoding as people know it and keep its code as the data.
            encodings->setCurrentIndex(encoding == QStringLiteral("Automatic")
                                           ? 0
                                           : encodings->findData(encoding));
            QCOMPARE(encodings->currentText(),
                     QString::fromStdString(EncodingDisplayName(encoding.toStdString())));
            QComboBox* codePages = page->LegacyCodePageCombo();
            codePages->setCurrentIndex(codePages->findData(codePage));
            QCOMPARE(codePages->currentData().toString(), codePage);
            // Clicking OK accepts the options, and that is what makes them apply to the readings
            // below.
            options.Buttons()->button(QDialogButtonBox::Ok)->click();
        });
        // The options open modally, and the handler registered above answers them.
        env.Frame()->RunCommand(kCmdSettings);
        QVERIFY(env.modals.AllAnswered());

        // The input is in an order that neither expected output shares, so an unchanged file would
        // fail the byte comparison.
        testutil::WriteFile(env.Path("in.txt"), "\xB8\xE6\r\n\xFF\xEA\r\n\xA8\xEB\xEA\xE0\r\n");
        SetPaths(env.View(), env.Path("in.txt"), env.Path("out.txt"));
        env.View()->Tree()->setCurrentItem(
            FindItem(env.View()->Tree(), QStringLiteral("Sort lines by text")));
        env.View()->RunButton()->click();
        QCOMPARE(env.messages, std::vector<std::string>{"Operation complete"});
        // Written back in the encoding it was read in, byte for byte.
        QCOMPARE(QByteArray::fromStdString(testutil::ReadFile(env.Path("out.txt"))), sorted);

        QString shownEncoding;
        env.modals.Expect<CFilePropertiesDialog>([&](CFilePropertiesDialog& properties) {
            for (const QLabel* label : properties.findChildren<QLabel*>()) {
                // Takes the label that names an encoding; if several match, the last one wins.
                if (label->text().startsWith(QStringLiteral("windows-"))) {
                    shownEncoding = label->text();
                }
            }
            properties.reject();
        });
        env.View()->findChild<QPushButton*>(QStringLiteral("sourceProperties"))->click();
        // The properties' background count is finished before the next dialog opens.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(shownEncoding, used);

        QString shownWord;
        env.modals.Expect<CStatiscticDlg>([&](CStatiscticDlg& statistics) {
            // The window opens while it counts.
            QVERIFY(statistics.WaitUntilBuilt());
            // Compared against the expected first word, which differs with the encoding the file
            // was read in.
            shownWord = QString::fromStdString(statistics.Statistics().GetWords().front().strWord);
            statistics.reject();
        });
        env.View()->findChild<QPushButton*>(QStringLiteral("sourceStatistic"))->click();
        QCOMPARE(shownWord, firstWord);
        QVERIFY(env.modals.AllAnswered());
    }

    // The run gets the budget the options chose, read again at each run. It is read here while
    // the run waits for the symbols it asks for.
    void optionsGiveTheRunItsBudget_data() {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<QString>("folder");  // under the test's folder; empty: none typed
        QTest::addColumn<qulonglong>("memoryBytes");
        QTest::addColumn<QString>("usedFolder");  // empty: the program's Temp folder
        QTest::newRow("automatic") << 0 << QString() << qulonglong{0} << QString();
        // 256 megabytes become 256 × 1024 × 1024 = 268435456 bytes.
        QTest::newRow("chosen") << 256 << QStringLiteral("scratch") << qulonglong{256} * 1024 * 1024
                                << QStringLiteral("scratch");
    }
    void optionsGiveTheRunItsBudget() {
        QFETCH(int, megabytes);
        QFETCH(QString, folder);
        QFETCH(qulonglong, memoryBytes);
        QFETCH(QString, usedFolder);
        Environment env;
        QVERIFY(env.Start());
        const QString scratch = QString::fromStdString(env.Path("scratch"));
        // The scratch folder is created for both rows; only the "chosen" row types it into the
        // options.
        QVERIFY(QDir().mkpath(scratch));
        env.modals.Expect<CSettingsDialog>([&](CSettingsDialog& options) {
            CSettingPages* page = options.Pages();
            // 0 stands for automatic, and the run then gets a memory budget of 0.
            page->RunMemorySpin()->setValue(megabytes);
            page->TempFolderEdit()->setText(
                folder.isEmpty() ? QString()
                                 : QString::fromStdString(env.Path(folder.toStdString())));
            options.Buttons()->button(QDialogButtonBox::Ok)->click();
            // Checked after the click, so an OK that left the dialog open would fail here.
            QCOMPARE(options.result(), int(QDialog::Accepted));
        });
        env.Frame()->RunCommand(kCmdSettings);
        QVERIFY(env.modals.AllAnswered());

        testutil::WriteFile(env.Path("in.txt"), "banana\r\ncab\r\n");
        SetPaths(env.View(), env.Path("in.txt"), env.Path("out.txt"));
        env.View()->Tree()->setCurrentItem(
            FindItem(env.View()->Tree(), QStringLiteral("Sort lines by symbols")));
        env.answers = {"ab"};
        std::optional<CRunBudget> budget;
        // The budget is copied during the prompt because the running progress, and the run it
        // holds, exist only while the run lasts.
        env.onPrompt = [&] { budget = env.View()->RunningProgress()->m_run.m_budget; };
        env.View()->RunButton()->click();
        QCOMPARE(env.messages, std::vector<std::string>{"Operation complete"});
        QVERIFY(budget.has_value());
        QCOMPARE(qulonglong{budget->memoryBytes}, memoryBytes);
        QCOMPARE(budget->tempFolder,
                 usedFolder.isEmpty() ? env.home + "Temp/" : env.Path(usedFolder.toStdString()));
    }

    void missingFileForStatisticsSaysSo() {
        Environment env;
        QVERIFY(env.Start());
        SetPaths(env.View(), env.Path("nope.txt"), env.Path("nope2.txt"));
        env.View()->findChild<QPushButton*>(QStringLiteral("sourceStatistic"))->click();
        env.View()->findChild<QPushButton*>(QStringLiteral("targetProperties"))->click();
        // Each button gives its own box, in the order the buttons were clicked.
        QCOMPARE(env.messages,
                 (std::vector<std::string>{"Source file don't exist", "Target file don't exist"}));
    }

    void treeShowsTheCatalogue() {
        // Underscores in names are shown as spaces. The folder is expanded, and "Red one" carries
        // a color, an icon number and a help text.
        Environment env(
            "<source><name>My_Folder</name><operation>Folder</operation><bold>false</bold>"
            "<expand>true</expand><icon>1</icon>"
            "<source><name>Red_one</name><operation>Find</operation><color>255</color>"
            "<icon>11</icon><describtion>Finds</describtion><help>Help text</help></source>"
            "<source><name>Plain</name><operation>Find</operation><icon>999</icon>"
            "<describtion></describtion></source></source>");
        QVERIFY(env.Start());
        CXMLTreeCtrl* tree = env.View()->Tree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* folder = tree->topLevelItem(0);
        QCOMPARE(folder->text(0), QStringLiteral("My Folder"));
        QVERIFY(folder->font(0).bold());
        QVERIFY(folder->isExpanded());
        QTreeWidgetItem* red = folder->child(0);
        QCOMPARE(red->text(0), QStringLiteral("Red one"));
        // A color value of 255 comes out as pure red.
        QCOMPARE(red->foreground(0).color(), QColor(255, 0, 0));
        QCOMPARE(red->icon(0).pixmap(16).toImage(), Icons::Operation(11).pixmap(16).toImage());
        // An icon number with no matching icon falls back to icon 0.
        QCOMPARE(folder->child(1)->icon(0).pixmap(16).toImage(),
                 Icons::Operation(0).pixmap(16).toImage());
        tree->setCurrentItem(red);
        // The help text is shown even though the item also has a non-empty describtion.
        QCOMPARE(env.View()->Description()->text(), QStringLiteral("Help text"));
        QVERIFY(env.View()->Description()->text() != QStringLiteral("111"));
    }

    void missingCatalogueEndsTheStart() {
        // With no catalogue text, the app cannot start.
        Environment env("");
        int exitCode = 0;
        // Start is called directly instead of through env.Start(), so its return value and exit
        // code can be checked.
        QVERIFY(!env.app->Start({}, exitCode));
        QCOMPARE(exitCode, 1);
        QCOMPARE(env.messages, std::vector<std::string>{"Can't load Tools.xml"});
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
