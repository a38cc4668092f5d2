// The windows that runs and commands open beside the main window: long lists in a window of
// their own, in front of the main window, wholly on the screen, closed from the keyboard, and
// holding nothing once closed.

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QScreen>
#include <QStringListModel>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include "gui/common/qtports.h"
#include "gui/mainwnd/historycombo.h"
#include "gui/mainwnd/xmltreectrl.h"
#include "gui/ops/findresultswindow.h"
#include "gui/ops/textlistwindow.h"
#include "gui/stats/statisticdlg.h"
#include "gui/trace/logframe.h"
#include "guitestutil.h"

using guitest::Environment;

namespace {

// Types the source and target paths into the two combos, picks the operation whose tree label
// matches exactly at any depth, then presses Run. If the label is missing, QVERIFY fails the test
// but returns only from this helper, not from the caller.
void RunFromTree(Environment& env, const QString& label, const std::string& source,
                 const std::string& target) {
    CVazeradavView* view = env.View();
    view->SourceCombo()->setEditText(QString::fromStdString(source));
    view->TargetCombo()->setEditText(QString::fromStdString(target));
    const auto items = view->Tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!items.isEmpty());
    view->Tree()->setCurrentItem(items.front());
    view->RunButton()->click();
}

// Lines are the prefix plus an index from 0 to count-1, each ended by CRLF. For example, ("n", 2)
// gives "n0\r\nn1\r\n", and a count of zero gives an empty string.
std::string NumberedLines(const char* prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += prefix + std::to_string(i) + "\r\n";
    }
    return text;
}

// All of the window, its frame included, lies where the screen has room for windows.
bool WhollyOnScreen(const QWidget& window) {
    // A window not yet placed may have no screen, which counts as not on screen. The available
    // geometry leaves out panels and taskbars, and the frame geometry includes the title bar.
    const QScreen* screen = window.screen();
    return screen && screen->availableGeometry().contains(window.frameGeometry());
}

// In front: shown, the active window, and kept above the main window by the window system.
void VerifyInFront(QWidget& window, QWidget* mainWindow) {
    // Lets pending show and activation events run before the window's state is read.
    guitest::Settle();
    QVERIFY(window.isVisible());
    QCOMPARE(QApplication::activeWindow(), &window);
    // Either the Qt parent is the main window, or the native window is transient for the main
    // window's native window; both keep it above the main window.
    const bool owned = window.parentWidget() == mainWindow ||
                       (window.windowHandle() &&
                        window.windowHandle()->transientParent() == mainWindow->windowHandle());
    QVERIFY(owned);
    QVERIFY(WhollyOnScreen(window));
}

// Any name other than "Escape" maps to Ctrl+W.
QKeySequence CloseKey(const QString& name) {
    return name == QLatin1String("Escape") ? QKeySequence(Qt::Key_Escape)
                                           : QKeySequence(Qt::CTRL | Qt::Key_W);
}

// Each test with this data function runs once per row, once for each of the two close keys.
void AddCloseKeyRows() {
    QTest::addColumn<QString>("key");
    QTest::newRow("Escape") << QStringLiteral("Escape");
    QTest::newRow("Ctrl+W") << QStringLiteral("Ctrl+W");
}

}  // namespace

class RunWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of the limit: ten new elements still go into a message box, and
    // eleven open a list window.
    void newElementsAreABoxOnlyWhileFew_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("box");
        QTest::newRow("three") << 3 << true;
        QTest::newRow("ten") << 10 << true;
        QTest::newRow("eleven") << 11 << false;
    }
    void newElementsAreABoxOnlyWhileFew() {
        QFETCH(int, count);
        QFETCH(bool, box);
        Environment env;
        QVERIFY(env.Start());
        // The second file repeats "a" and adds count numbered lines, so only n0 to n(count-1) are
        // new. The answer supplies the second file when the run asks for it.
        testutil::WriteFile(env.Path("in.txt"), "a\r\nb\r\n");
        testutil::WriteFile(env.Path("second.txt"), "a\r\n" + NumberedLines("n", count));
        env.answers = {env.Path("second.txt")};
        RunFromTree(env, QStringLiteral("Combine two files"), env.Path("in.txt"),
                    env.Path("out.txt"));
        CTextListWindow* list = env.app->QtDialogs().TextList();
        // In a message box, the new elements come one per line with LF endings, ahead of the
        // completion message, and no list window is made.
        if (box) {
            std::string shown;
            for (int i = 0; i < count; ++i) {
                shown += "n" + std::to_string(i) + "\n";
            }
            QCOMPARE(env.messages, (std::vector<std::string>{shown, "Operation complete"}));
            QCOMPARE(env.captions.front(), std::string("New Elements"));
            QVERIFY(list == nullptr);
            return;
        }
        QCOMPARE(env.messages, std::vector<std::string>{"Operation complete"});
        QVERIFY(list);
        // The count in the title is formatted by the current locale, so the test follows whatever
        // digit grouping that locale uses.
        QCOMPARE(list->windowTitle(),
                 QStringLiteral("New Elements (%1)").arg(QLocale().toString(count)));
        QCOMPARE(list->Model().rowCount(), count);
        QCOMPARE(list->Model().stringList().front(), QStringLiteral("n0"));
        QCOMPARE(list->Model().stringList().back(), QStringLiteral("n%1").arg(count - 1));
    }

    void aLongNewElementsListIsAWindowInFrontThatEscapeFrees() {
        Environment env;
        QVERIFY(env.Start());
        // With the main window maximized and covering the screen, the list window must still come
        // out in front of it.
        env.Frame()->showMaximized();
        testutil::WriteFile(env.Path("in.txt"), "a\r\n");
        testutil::WriteFile(env.Path("second.txt"), NumberedLines("new ", 5000));
        env.answers = {env.Path("second.txt")};
        RunFromTree(env, QStringLiteral("Combine two files"), env.Path("in.txt"),
                    env.Path("out.txt"));
        QPointer<CTextListWindow> list = env.app->QtDialogs().TextList();
        QVERIFY(list);
        QCOMPARE(list->windowTitle(),
                 QStringLiteral("New Elements (%1)").arg(QLocale().toString(5000)));
        QCOMPARE(list->Model().rowCount(), 5000);
        VerifyInFront(*list, env.Frame());

        // Copy takes the chosen rows, or all of them.
        list->View()->selectionModel()->select(list->Model().index(4999),
                                               QItemSelectionModel::ClearAndSelect);
        list->Copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("new 4999\n"));
        // With nothing selected, Copy takes all 5000 rows, one LF each.
        list->View()->clearSelection();
        list->Copy();
        QCOMPARE(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 5000);

        // Escape must delete the window, not just hide it. Delivering the deferred deletes makes
        // that deletion happen now, so the QPointer turns null and the dialog registry no longer
        // hands the window out.
        QTest::keySequence(list->View(), QKeySequence(Qt::Key_Escape));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list.isNull());
        QVERIFY(env.app->QtDialogs().TextList() == nullptr);
    }

    void findResultsComeToFrontAndLetTheirRowsGo_data() { AddCloseKeyRows(); }
    void findResultsComeToFrontAndLetTheirRowsGo() {
        QFETCH(QString, key);
        Environment env;
        QVERIFY(env.Start());
        env.Frame()->showMaximized();
        // Each of the 300 lines contains the word, so there are 300 hits.
        testutil::WriteFile(env.Path("in.txt"), NumberedLines("cat ", 300));
        env.answers = {"cat"};
        RunFromTree(env, QStringLiteral("Find a word"), env.Path("in.txt"), env.Path("out.txt"));
        CFindResultsWindow* results = env.app->QtDialogs().FindResults();
        QVERIFY(results);
        QCOMPARE(results->Model().rowCount(), 300);
        VerifyInFront(*results, env.Frame());

        // Unlike the new-elements list, this window survives closing, since the pointer is still
        // used afterwards. It is hidden and its model emptied.
        QTest::keySequence(results->View(), CloseKey(key));
        QVERIFY(!results->isVisible());
        QCOMPARE(results->Model().rowCount(), 0);
    }

    // The filter box shows the hits whose line an expression finds something in; a faulty
    // expression says why and leaves the list as it was; the copy takes what is shown.
    void findResultsFilterByARegularExpression() {
        Environment env;
        QVERIFY(env.Start());
        // "at" is found in all 300 lowercase lines and in "Cat 7", which gives 301 hits.
        testutil::WriteFile(env.Path("in.txt"), NumberedLines("cat ", 300) + "Cat 7\r\n");
        env.answers = {"at"};
        RunFromTree(env, QStringLiteral("Find a word"), env.Path("in.txt"), env.Path("out.txt"));
        CFindResultsWindow* results = env.app->QtDialogs().FindResults();
        QVERIFY(results);
        QCOMPARE(results->Model().rowCount(), 301);

        // (?i) ignores case, the anchors cover the whole line, and \d? allows one more digit. That
        // matches cat 7, cat 70 to cat 79 and Cat 7.
        results->FilterBox()->setText(QStringLiteral("(?i)^cat 7\\d?$"));
        results->ApplyFilterNow();
        QCOMPARE(results->Shown().rowCount(), 12);  // cat 7, cat 70-79, Cat 7
        QVERIFY(results->windowTitle().contains(QStringLiteral("12 shown")));
        results->Copy();
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("8\t")));
        QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 12);

        // The unclosed group is rejected, so the error label appears and the 12 rows from the last
        // valid filter stay.
        results->FilterBox()->setText(QStringLiteral("(cat"));
        results->ApplyFilterNow();
        QVERIFY(!results->FilterError()->isHidden());
        QCOMPARE(results->FilterError()->text(),
                 QStringLiteral("Invalid regular expression: missing ): (cat"));
        QCOMPARE(results->Shown().rowCount(), 12);

        // An empty filter shows every hit and hides the error again.
        results->FilterBox()->clear();
        results->ApplyFilterNow();
        QVERIFY(results->FilterError()->isHidden());
        QCOMPARE(results->Shown().rowCount(), 301);
    }

    void traceLogOpensOnTheScreenInFrontAndClosesFromTheKeyboard_data() { AddCloseKeyRows(); }
    void traceLogOpensOnTheScreenInFrontAndClosesFromTheKeyboard() {
        QFETCH(QString, key);
        Environment env;
        QVERIFY(env.Start());
        CLogFrame* log = LogWindow();
        QVERIFY(log);
        // Left where no screen reaches, larger than any screen.
        log->setGeometry(4000, 3000, 5000, 4000);
        env.Frame()->RunCommand(kCmdLogWindow);
        VerifyInFront(*log, env.Frame());

        QTest::keySequence(log, CloseKey(key));
        QVERIFY(!log->isVisible());
        // The same object comes back after closing, so closing only hid it.
        QCOMPARE(LogWindow(), log);  // hidden, with its entries
    }

    void statisticsWindowFitsOnTheScreenAndClosesWithCtrlW() {
        Environment env;
        QVERIFY(env.Start());
        testutil::WriteFile(env.Path("in.txt"), "b a a\r\nc c c\r\n");
        // The dialog is built on the stack, owned by the main window, and given its report path
        // before Build.
        CStatiscticDlg dialog(QString::fromStdString(env.Path("in.txt")), env.Frame());
        dialog.SetReportPath(QString::fromStdString(env.Path("Stat.html")));
        dialog.Build();
        QVERIFY(guitest::ShowAndSettle(dialog));
        // The dialog is activated explicitly, so Ctrl+W reaches it.
        dialog.activateWindow();
        guitest::Settle();
        QVERIFY(WhollyOnScreen(dialog));
        QTest::keySequence(&dialog, QKeySequence(Qt::CTRL | Qt::Key_W));
        QVERIFY(!dialog.isVisible());
        // Ctrl+W rejects the dialog rather than accepting it.
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
    }

    void aMessageBoxShowsWhatFitsAndTheRestInItsDetails_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("shownLines");
        // Every line ends in LF, the last one included, so the text has 5000 newlines.
        QString manyLines;
        for (int i = 0; i < 5000; ++i) {
            manyLines += QStringLiteral("line %1\n").arg(i);
        }
        QTest::newRow("short") << QStringLiteral("Can't load file /a\nNo such file") << false << 2;
        // Nineteen "x\n" pieces plus a final "x" make exactly 20 lines, which still fit whole.
        QTest::newRow("twenty lines")
            << QStringLiteral("x\n").repeated(19) + QStringLiteral("x") << false << 20;
        // Cut texts show 21 lines.
        QTest::newRow("5,000 lines") << manyLines << true << 21;
        // A single line of 100000 characters is cut even though it has no newline.
        QTest::newRow("one long line") << QStringLiteral("y").repeated(100000) << true << 1;
    }
    void aMessageBoxShowsWhatFitsAndTheRestInItsDetails() {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QFETCH(int, shownLines);
        const MessageBoxTexts texts = SplitForMessageBox(text);
        // Shown lines are counted as newlines plus one, so an unbroken line counts as one.
        QCOMPARE(texts.shown.count(QLatin1Char('\n')) + 1, shownLines);
        // The shown part stays within 21 lines of 210 characters, that is 4410 characters.
        QVERIFY(texts.shown.size() <= 21 * 210);
        // The details hold the full text only when it was cut, and are empty otherwise.
        QCOMPARE(texts.details, cut ? text : QString());
        if (!cut) {
            QCOMPARE(texts.shown, text);
        }
    }
};

// Makes the QApplication and runs each private slot in turn. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(RunWindowsTest)
#include "runwindows_test.moc"
