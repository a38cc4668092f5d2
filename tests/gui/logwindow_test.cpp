// The log window driven through its real widgets and menus.

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "base/settings/settings.h"
#include "base/trace/logger.h"
#include "base/trace/tracelist.h"
#include "gui/trace/guitracesink.h"
#include "gui/trace/logframe.h"
#include "gui/trace/logwindowview.h"
#include "gui/trace/tracelistctrl.h"
#include "gui/trace/tracelistmodel.h"
#include "gui/trace/tracenotedlg.h"
#include "guitestutil.h"

using guitest::Environment;

namespace {

// An application that has gone through the start-up steps without a window, and its log
// window, created the way the main window creates it.
struct LogWindowFixture {
    // The env member is already built when this body runs, so the application exists. InitInstance
    // runs its start-up steps without Start's main window, and the log window is then created on
    // its own. The view and list pointers are cached here and stay valid only until
    // DestroyLogWindow runs.
    LogWindowFixture() {
        env.app->InitInstance();
        // Logging is a process-wide switch that some tests turn off, so each fixture turns it back
        // on before its test starts.
        g_bEnableLog = true;
        // The first call creates the frame without showing it. Later calls hand back that same
        // frame and show it.
        frame = CreateOrShowLogWindow(*env.app);
        view = frame->View();
        list = &view->List();
    }
    // This body runs before env is destroyed, so the window and its logger sink go while the
    // application object still exists. The switch is reset so a test that turned logging off
    // cannot leak that into the next one.
    ~LogWindowFixture() {
        DestroyLogWindow();
        g_bEnableLog = true;
    }
    // A copy would hold the same window pointers, and its destructor would call DestroyLogWindow a
    // second time.
    LogWindowFixture(const LogWindowFixture&) = delete;
    LogWindowFixture& operator=(const LogWindowFixture&) = delete;

    // As a user would: the window has caught up with the last change (the actions' enabled
    // states are worked out once per turn of the event loop), then the command.
    void Trigger(int command) const {
        QCoreApplication::processEvents();
        frame->Action(command)->trigger();
    }
    // Reads from the trace list itself, not from the Qt model that mirrors it.
    std::string Text(int row) const { return list->GetEvent(row).GetText(); }
    // QVERIFY needs a void function. On failure it leaves only Show, so the calling test goes on
    // with the failure already recorded.
    void Show() const {
        QVERIFY(guitest::ShowAndSettle(*frame));
    }
    // Comments through the logger, numbered from `first`.
    static void Comments(int first, int count) {
        // Covers first through first + count - 1. For example, Comments(50, 1) adds only "entry
        // 50". Each comment goes through g_Logger, so it reaches the list the way the program's
        // own events do.
        for (int i = first; i < first + count; ++i) {
            g_Logger.AddEvent(std::make_unique<TraceComment>(-1, "entry " + std::to_string(i)));
        }
    }

    // Declared first, so it is built before the pointers below are set and destroyed after the
    // destructor body has removed the window.
    Environment env;
    // All three point into the window that CreateOrShowLogWindow owns. Once DestroyLogWindow runs
    // they point at nothing usable.
    CLogFrame* frame = nullptr;
    CLogWindowView* view = nullptr;
    CTraceList* list = nullptr;
};

// Counts the page objects of a PDF. The pattern needs one character that is not 's' after "/Type
// /Page". So "/Type /Page/" counts and the page tree's "/Type /Pages" does not. Latin-1 maps every
// byte to one character, so binary streams in the file cannot spoil the conversion.
int CountPdfPages(const QByteArray& pdf) {
    // Static, so the expression is compiled once and reused on every call.
    static const QRegularExpression kPage(QStringLiteral("/Type\\s*/Page[^s]"));
    return static_cast<int>(QString::fromLatin1(pdf).count(kPage));
}

}  // namespace

class LogWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any test function, so no file dialog can read the real settings. If this
    // check fails, QtTest runs none of the tests.
    void initTestCase() {
        // The file dialog keeps its history in the user's settings: these go elsewhere.
        QVERIFY(m_userConfig.isValid());
        // The environment variable takes the path in the local 8-bit encoding, which encodeName
        // produces.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_userConfig.path()));
    }

    void startsHiddenTitledAndFromTheSettings() {
        LogWindowFixture f;
        QVERIFY(!f.frame->isVisible());
        QCOMPARE(f.frame->windowTitle(), QStringLiteral("Trace Log"));
        // Creating the window attaches it to the logger as its sink.
        QVERIFY(g_Logger.HasSink());
        // By default every event goes to the Logs folder's log.txt from the first run on.
        QVERIFY(f.view->DiskCheck()->isChecked());
        QVERIFY(f.list->IsToDisk());
        QCOMPARE(f.list->GetFileName(), f.env.app->m_strLogFile);
        // The temporary folder is new, so the disk log starts empty. After one comment it must
        // hold exactly that line, ended by CR LF.
        f.Trigger(kCmdTestComment);
        QCOMPARE(f.list->GetCount(), 1);
        const std::string disk = testutil::ReadFile(f.env.app->m_strLogFile);
        QCOMPARE(disk, f.list->GetEvent(0).GetLine() + "\r\n");

        // This removes the sink and the window. From here on f.frame, f.view and f.list must not
        // be used. The second window is removed by the fixture's destructor.
        DestroyLogWindow();
        QVERIFY(!g_Logger.HasSink());
        QVERIFY(LogWindow() == nullptr);
        // The stored switch and file name win over the application's defaults.
        ISettingsStore& store = f.env.app->SettingsStore();
        // The settings are written while no window exists, so the next creation reads them.
        Settings::LogToDisk.Write(store, false);
        Settings::TraceLogFileName.Write(store, f.env.Path("kept.log"));
        CLogFrame* again = CreateOrShowLogWindow(*f.env.app);
        QVERIFY(!again->View()->DiskCheck()->isChecked());
        QVERIFY(!again->View()->List().IsToDisk());
        QCOMPARE(again->View()->List().GetFileName(), f.env.Path("kept.log"));
    }

    void closingOnlyHidesAndShowingKeepsTheEntries() {
        LogWindowFixture f;
        LogWindowFixture::Comments(0, 5);
        // With the window hidden, asking for it again shows it and returns the same frame, not a
        // new one.
        QCOMPARE(CreateOrShowLogWindow(*f.env.app), f.frame);
        // Exposure arrives through queued window-system events, so it is checked only after the
        // loop has turned.
        guitest::Settle();
        QVERIFY(f.frame->windowHandle()->isExposed());
        // QWidget::close returns false when the close event was ignored, which here means the
        // window only hid itself.
        QVERIFY(f.frame->close() == false);
        QVERIFY(!f.frame->isVisible());
        f.Trigger(kCmdTestComment);  // recorded while hidden
        // Minimized first, so the next call has to restore the window and not only make it
        // visible.
        f.frame->showMinimized();
        QCOMPARE(CreateOrShowLogWindow(*f.env.app), f.frame);
        QVERIFY(f.frame->isVisible());
        QVERIFY(!f.frame->isMinimized());
        // Six rows: the five comments plus the one recorded while the window was hidden.
        QCOMPARE(f.list->GetCount(), 6);
        QCOMPARE(f.view->Model().rowCount(), 6);
        QCOMPARE(f.Text(0), std::string("entry 0"));
        QCOMPARE(f.Text(5), std::string("This is a sample comment"));
        // The File menu's Close hides it just the same.
        f.Trigger(kCmdLogClose);
        QVERIFY(!f.frame->isVisible());
        // Hiding keeps the window alive, and LogWindow still returns it.
        QVERIFY(LogWindow() == f.frame);
    }

    void limitCapsFromTheNextAdditionAndTickingTrimsAtOnce() {
        LogWindowFixture f;
        LogWindowFixture::Comments(0, 50);
        // The edit and "&Set" stay disabled until the limit box is ticked.
        QVERIFY(!f.view->LimitEdit()->isEnabled());
        QVERIFY(!f.view->SetButton()->isEnabled());

        f.view->LimitCheck()->click();
        QVERIFY(f.view->LimitEdit()->isEnabled());
        QVERIFY(f.view->SetButton()->isEnabled());
        QCOMPARE(f.list->GetCount(), 50);  // no limit value yet
        f.view->LimitEdit()->setText(QStringLiteral("30"));
        f.view->SetButton()->click();
        QCOMPARE(f.list->GetLimit(), 30);
        QCOMPARE(f.list->GetCount(), 50);  // "&Set" alone trims nothing
        // The 51st entry brings the trim, with limit 30. Row 0 keeps entry 0, row 1 is the note,
        // and rows 2 to 29 hold the 28 newest entries (entry 23 to entry 50). 51 - 1 - 28 = 22
        // entries deleted.
        LogWindowFixture::Comments(50, 1);
        QCOMPARE(f.list->GetCount(), 30);
        QCOMPARE(f.view->Model().rowCount(), 30);
        QCOMPARE(f.Text(0), std::string("entry 0"));  // the first entry is protected
        QCOMPARE(f.Text(1), std::string("Entries have been deleted from log (22)"));
        QCOMPARE(f.Text(29), std::string("entry 50"));

        // Off, more entries, on again: trimmed at once.
        f.view->LimitCheck()->click();
        // Unticking stops trimming, so the 20 new entries bring the 30 rows back up to 50.
        QVERIFY(!f.view->SetButton()->isEnabled());
        LogWindowFixture::Comments(51, 20);
        QCOMPARE(f.list->GetCount(), 50);
        // Ticking again reuses the stored limit of 30 and trims right away, without waiting for
        // another addition.
        f.view->LimitCheck()->click();
        QCOMPARE(f.list->GetCount(), 30);
        QCOMPARE(f.view->Model().rowCount(), 30);
        QCOMPARE(f.Text(29), std::string("entry 70"));
    }

    // After "&Set" the edit shows the limit in force, which is not always the value typed.
    void setTakesTheLeadingNumberAndIgnoresZero_data() {
        // Each row gives the typed text, the limit then in force, whether the limit stays on, and
        // what the edit shows afterwards.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << QStringLiteral("45") << 45 << true << QStringLiteral("45");
        QTest::newRow("leading number")
            << QStringLiteral(" 45 entries") << 45 << true << QStringLiteral("45");
        // Values below 20 are raised to the minimum of 20, and the edit is rewritten to show it.
        QTest::newRow("below 20") << QStringLiteral("5") << 20 << true << QStringLiteral("20");
        // Text with no number, zero and empty text all keep the limit of 100 that the test set
        // first.
        QTest::newRow("no number")
            << QStringLiteral("many") << 100 << true << QStringLiteral("100");
        QTest::newRow("zero") << QStringLiteral("0") << 100 << true << QStringLiteral("100");
        QTest::newRow("empty") << QString() << 100 << true << QStringLiteral("100");
        // A number too large for an int is held at INT_MAX, not wrapped or refused.
        QTest::newRow("huge") << QStringLiteral("99999999999") << INT_MAX << true
                              << QString::number(INT_MAX);
        // A negative value switches the limit off, and the box follows.
        QTest::newRow("negative") << QStringLiteral("-3") << 100 << false << QStringLiteral("-3");
    }
    // The limit is first set to 100, so inputs that are ignored can be seen to leave 100 in place.
    void setTakesTheLeadingNumberAndIgnoresZero() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(bool, enabled);
        QFETCH(QString, shown);
        LogWindowFixture f;
        f.view->LimitCheck()->click();
        f.view->LimitEdit()->setText(QStringLiteral("100"));
        f.view->SetButton()->click();
        f.view->LimitEdit()->setText(text);
        f.view->SetButton()->click();
        QCOMPARE(f.list->GetLimit(), limit);
        QCOMPARE(f.list->IsLimitEnabled(), enabled);
        QCOMPARE(f.view->LimitCheck()->isChecked(), enabled);
        QCOMPARE(f.view->LimitEdit()->text(), shown);
    }

    // With 30 entries and a limit of 5 raised to 20, the trim waits for the next addition, which
    // brings the count down to 20.
    void aLimitBelowTheMinimumShowsTheOneInForce() {
        LogWindowFixture f;
        LogWindowFixture::Comments(0, 30);
        f.view->LimitCheck()->click();
        f.view->LimitEdit()->setText(QStringLiteral("5"));
        QTest::keyClick(f.view->LimitEdit(), Qt::Key_Return);  // Enter sets as "&Set" does
        QCOMPARE(f.view->LimitEdit()->text(), QStringLiteral("20"));
        LogWindowFixture::Comments(30, 1);
        QCOMPARE(f.list->GetCount(), 20);
    }

    void testsMenuRecordsTheSamples() {
        LogWindowFixture f;
        // A counter kept across triggers feeds the text. The wording is singular for 1 and plural
        // from 2 on.
        for (int i = 0; i < 3; ++i) {
            f.Trigger(kCmdTestFormatError);
        }
        QCOMPARE(f.list->GetCount(), 3);
        QCOMPARE(f.Text(0), std::string("This function has been tested 1 time"));
        QCOMPARE(f.Text(1), std::string("This function has been tested 2 times"));
        QCOMPARE(f.Text(2), std::string("This function has been tested 3 times"));
        for (int row = 0; row < 3; ++row) {
            QVERIFY(f.list->GetEvent(row).IsError());
        }

        f.Trigger(kCmdTestFormatMessage);
        QCOMPARE(f.Text(3), std::string("The following line formats ERROR_ACCESS_DENIED"));
        // The second line comes from the platform's own text for EACCES, so the expected value is
        // looked up at run time rather than written out.
        QCOMPARE(f.Text(4), std::system_category().message(EACCES));
        QCOMPARE(f.list->GetEvent(4).GetColor(), (TraceColor{128, 0, 0}));
        // The model hands the event's colour to the view through the foreground role.
        QCOMPARE(f.view->Model().data(f.view->Model().index(4), Qt::ForegroundRole).value<QColor>(),
                 QColor(128, 0, 0));

        f.Trigger(kCmdTestDataBinary);
        const std::string hex = f.Text(5);
        // 24 bytes, each shown as two hex digits and a blank, give 24 * 3 = 72 characters.
        QCOMPARE(hex.size(), size_t{24 * 3});
        QVERIFY(hex.starts_with("54 68 69 73 "));  // "This"
        QCOMPARE(f.list->GetEvent(5).GetColor(), (TraceColor{0, 0, 128}));

        f.Trigger(kCmdTestDataString);
        QCOMPARE(f.Text(6), std::string("This is some sample data"));
        f.Trigger(kCmdTestComment);
        QCOMPARE(f.Text(7), std::string("This is a sample comment"));
        QCOMPARE(f.list->GetEvent(7).GetColor(), (TraceColor{0, 128, 0}));
        f.Trigger(kCmdTestError);
        // The error command adds two entries: a separator line, then the message with index -1.
        QCOMPARE(f.Text(8), std::string("=============="));
        QCOMPARE(f.Text(9), std::string("A sample error message"));
        QCOMPARE(f.list->GetEvent(9).GetIndex(), -1);
    }

    void testsMenuRespectsTheLoggingSwitch() {
        LogWindowFixture f;
        g_bEnableLog = false;
        // The serial counter grows with every event created. If it has not moved, no event object
        // was built while the switch was off.
        const uint32_t serial = g_nTraceSerial.load();
        for (const int command : {kCmdTestComment, kCmdTestDataBinary, kCmdTestDataString,
                                  kCmdTestError, kCmdTestFormatError, kCmdTestFormatMessage}) {
            f.Trigger(command);
        }
        QCOMPARE(f.list->GetCount(), 0);
        QCOMPARE(g_nTraceSerial.load(), serial);  // no event was even created
        // The counter still counted the choice made while the switch was off.
        g_bEnableLog = true;
        f.Trigger(kCmdTestFormatError);
        // One format-error choice was made while logging was off, so this one is the second and
        // the text says "2 times".
        QCOMPARE(f.Text(0), std::string("This function has been tested 2 times"));
    }

    void arrowsStopOnlyAtErrors() {
        LogWindowFixture f;
        f.Show();
        f.Trigger(kCmdTestComment);                                                 // 0
        g_Logger.AddEvent(std::make_unique<TraceError>(-1, std::string("plain")));  // 1
        // Added straight to the list, bypassing the logger. Row 2 is a note, and the arrows pass
        // over it.
        f.list->AddEvent(std::make_unique<TraceNote>(-1, "note"));                  // 2
        f.Trigger(kCmdTestDataBinary);                                              // 3
        f.Trigger(kCmdTestFormatError);                                             // 4
        f.Trigger(kCmdTestDataString);                                              // 5
        f.Trigger(kCmdTestComment);                                                 // 6
        f.Trigger(kCmdTestFormatMessage);                                           // 7, 8
        f.Trigger(kCmdTestComment);                                                 // 9
        QCOMPARE(f.list->GetCount(), 10);
        // The button states are worked out here, so they reflect the ten entries before they are
        // checked.
        f.view->RefreshControls();
        CTraceListCtrl* ctrl = f.view->ListCtrl();
        // With no caret row yet, there is nothing before, and Previous stays off.
        QCOMPARE(ctrl->CaretRow(), -1);
        QVERIFY(!f.view->PreviousButton()->isEnabled());

        std::vector<int> stops;
        // Next turns itself off past the last error. Each click leaves exactly the caret row
        // selected.
        while (f.view->NextButton()->isEnabled()) {
            f.view->NextButton()->click();
            stops.push_back(ctrl->CaretRow());
            QCOMPARE(ctrl->SelectedRows(), std::vector<int>{ctrl->CaretRow()});
        }
        // Only the error rows are stops. Both rows from the format-message command count, and the
        // plain error at row 1 does too.
        QCOMPARE(stops, (std::vector<int>{1, 4, 7, 8}));
        stops.clear();
        while (f.view->PreviousButton()->isEnabled()) {
            f.view->PreviousButton()->click();
            stops.push_back(ctrl->CaretRow());
        }
        // Going back from row 8 stops at 7, 4 and 1, and Previous turns off at 1, which has no
        // earlier error.
        QCOMPARE(stops, (std::vector<int>{7, 4, 1}));

        // "<<" and ">>" select the ends and switch themselves off there.
        f.view->LastButton()->click();
        QCOMPARE(ctrl->SelectedRows(), std::vector<int>{9});
        QVERIFY(!f.view->LastButton()->isEnabled());
        QVERIFY(f.view->FirstButton()->isEnabled());
        QVERIFY(!f.view->NextButton()->isEnabled());
        f.view->FirstButton()->click();
        QCOMPARE(ctrl->SelectedRows(), std::vector<int>{0});
        QVERIFY(!f.view->FirstButton()->isEnabled());
        QVERIFY(f.view->LastButton()->isEnabled());
    }

    void buttonsAndCommandsOfAnEmptyList() {
        LogWindowFixture f;
        f.view->RefreshControls();
        for (QPushButton* button : {f.view->FirstButton(), f.view->PreviousButton(),
                                    f.view->NextButton(), f.view->LastButton()}) {
            QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
        }
        for (const int command : {kCmdLogCut, kCmdLogCopy, kCmdLogDelete, kCmdLogClear,
                                  kCmdLogSelectAll, kCmdLogSave, kCmdLogSaveAs}) {
            QVERIFY2(!f.frame->Action(command)->isEnabled(), qPrintable(QString::number(command)));
        }
        // Printing and the test commands stay available with an empty list. Only the commands that
        // need entries or a selection are off.
        QVERIFY(f.frame->Action(kCmdLogPrint)->isEnabled());
        QVERIFY(f.frame->Action(kCmdTestComment)->isEnabled());

        f.Trigger(kCmdTestComment);
        // The enabled states are worked out once per turn of the event loop, so the loop is run
        // before they are checked.
        guitest::Settle();
        QVERIFY(f.frame->Action(kCmdLogClear)->isEnabled());
        QVERIFY(f.frame->Action(kCmdLogSelectAll)->isEnabled());
        QVERIFY(f.frame->Action(kCmdLogSaveAs)->isEnabled());
        QVERIFY(f.frame->Action(kCmdLogSave)->isEnabled());
        QVERIFY(!f.frame->Action(kCmdLogCopy)->isEnabled());
        QVERIFY(f.view->FirstButton()->isEnabled());
        QVERIFY(!f.view->LastButton()->isEnabled());  // a single entry is no way to go
        // Select All makes a selection, which is what Copy, Cut and Delete wait for.
        f.Trigger(kCmdLogSelectAll);
        QVERIFY(f.frame->Action(kCmdLogCopy)->isEnabled());
        QVERIFY(f.frame->Action(kCmdLogCut)->isEnabled());
        QVERIFY(f.frame->Action(kCmdLogDelete)->isEnabled());
    }

    void copyCutDeleteAndClear() {
        LogWindowFixture f;
        LogWindowFixture::Comments(0, 6);
        CTraceListCtrl* ctrl = f.view->ListCtrl();
        QItemSelectionModel* selection = ctrl->selectionModel();
        // Selected out of order: the clipboard still has them in list order.
        for (const int row : {4, 1, 2}) {
            selection->select(f.view->Model().index(row), QItemSelectionModel::Select);
        }
        f.Trigger(kCmdLogCopy);
        const QString copied = QGuiApplication::clipboard()->text();
        // Each line ends in CR LF, rows 1, 2 and 4 in that order.
        const std::string expected = f.list->GetEvent(1).GetLine() + "\r\n" +
                                     f.list->GetEvent(2).GetLine() + "\r\n" +
                                     f.list->GetEvent(4).GetLine() + "\r\n";
        QCOMPARE(copied.toStdString(), expected);
        QCOMPARE(copied.count(QStringLiteral("\r\n")), 3);
        QCOMPARE(f.list->GetCount(), 6);

        // The clipboard is emptied first, so the check below proves that Cut itself wrote it.
        QGuiApplication::clipboard()->clear();
        f.Trigger(kCmdLogCut);
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), expected);
        // Cut removed rows 1, 2 and 4, leaving entries 0, 3 and 5.
        QCOMPARE(f.list->GetCount(), 3);
        QCOMPARE(f.Text(0), std::string("entry 0"));
        QCOMPARE(f.Text(1), std::string("entry 3"));
        QCOMPARE(f.Text(2), std::string("entry 5"));

        // Row 1 is now "entry 3". ClearAndSelect drops anything still selected, so Delete removes
        // that row alone.
        selection->select(f.view->Model().index(1), QItemSelectionModel::ClearAndSelect);
        f.Trigger(kCmdLogDelete);
        QCOMPARE(f.list->GetCount(), 2);
        QCOMPARE(f.Text(1), std::string("entry 5"));
        QCOMPARE(f.view->Model().rowCount(), 2);

        // Clear empties the whole list whatever is selected.
        f.Trigger(kCmdLogClear);
        QCOMPARE(f.list->GetCount(), 0);
        QCOMPARE(f.view->Model().rowCount(), 0);
    }

    void notesAreTrimmedAndRecordedEvenWithLoggingOff_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("note");  // empty: nothing is added
        QTest::newRow("note") << QStringLiteral("checked the input") << true
                              << QStringLiteral("checked the input");
        // Only the trailing blanks and tab go. The leading blanks are kept.
        QTest::newRow("trailing blanks")
            << QStringLiteral("  two words \t  ") << true << QStringLiteral("  two words");
        QTest::newRow("blanks only") << QStringLiteral("   \t ") << true << QString();
        QTest::newRow("empty") << QString() << true << QString();
        QTest::newRow("cancelled") << QStringLiteral("not wanted") << false << QString();
    }
    // A note bypasses the logging switch: logging is turned off, and an accepted note is still
    // recorded.
    void notesAreTrimmedAndRecordedEvenWithLoggingOff() {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, note);
        LogWindowFixture f;
        g_bEnableLog = false;
        QString title;
        // Answers are given synchronously when the dialog comes, so the expectation has to be
        // queued before the click that opens it.
        f.env.modals.Expect<CTraceNoteDlg>([&](CTraceNoteDlg& dialog) {
            title = dialog.windowTitle();
            dialog.NoteEdit()->setText(typed);
            if (accept) {
                dialog.accept();
            } else {
                dialog.reject();
            }
        });
        // By the time click returns, the dialog has been answered and has ended.
        f.view->NoteButton()->click();
        QCOMPARE(title, QStringLiteral("Trace Event Note"));
        if (note.isEmpty()) {
            QCOMPARE(f.list->GetCount(), 0);
            return;
        }
        QCOMPARE(f.list->GetCount(), 1);
        QCOMPARE(QString::fromStdString(f.Text(0)), note);
        // Notes are recorded in magenta.
        QCOMPARE(f.list->GetEvent(0).GetColor(), (TraceColor{255, 0, 255}));
    }

    void diskCancelLeavesTheBoxClear() {
        LogWindowFixture f;
        ISettingsStore& store = f.env.app->SettingsStore();
        f.Trigger(kCmdTestComment);
        // Off: no dialog, and the choice is kept.
        f.view->DiskCheck()->click();
        QVERIFY(!f.view->DiskCheck()->isChecked());
        QVERIFY(!f.list->IsToDisk());
        // The default passed is true, so reading false proves that false was stored.
        QVERIFY(!Settings::LogToDisk.Read(store, true));

        QString title;
        QString suffix;
        QStringList filters;
        // Ticking the box asks for a file in a save dialog. This answer records how the dialog was
        // set up, then cancels it.
        f.env.modals.Expect<QFileDialog>([&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            suffix = dialog.defaultSuffix();
            filters = dialog.nameFilters();
            QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
            dialog.reject();
        });
        f.view->DiskCheck()->click();
        QCOMPARE(title, QStringLiteral("Save Trace Log As"));
        QCOMPARE(suffix, QStringLiteral("log"));
        QCOMPARE(filters, QStringList{QStringLiteral("Log files (*.log)")});
        // After a cancel the box is unticked again, and both the list and the settings stay off.
        QVERIFY(!f.view->DiskCheck()->isChecked());
        QVERIFY(!f.list->IsToDisk());
        QVERIFY(!Settings::LogToDisk.Read(store, true));

        // Choosing a file saves the whole log there and appends from then on.
        const QString chosen = QString::fromStdString(f.env.Path("chosen.log"));
        // ChooseFile ends the dialog directly, skipping QFileDialog's own overwrite question.
        f.env.modals.Expect<QFileDialog>(
            [&](QFileDialog& dialog) { guitest::ChooseFile(dialog, chosen); });
        f.view->DiskCheck()->click();
        QVERIFY(f.view->DiskCheck()->isChecked());
        QVERIFY(f.list->IsToDisk());
        QVERIFY(Settings::LogToDisk.Read(store, false));
        QCOMPARE(Settings::TraceLogFileName.Read(store, ""), chosen.toStdString());
        // The error command adds two entries. The file holds the comment written when the file was
        // chosen, then these two appended.
        f.Trigger(kCmdTestError);
        QCOMPARE(testutil::ReadFile(chosen.toStdString()), f.list->GetLinesText({0, 1, 2}));
    }

    void saveWritesTheListToTheCurrentFile() {
        LogWindowFixture f;
        // Disk logging off and a file name of its own, so Save writes straight to that name with
        // no dialog.
        f.list->SetToDisk(false);
        const std::string file = f.env.Path("saved.log");
        f.list->SetFileName(file);
        LogWindowFixture::Comments(0, 3);
        // The Save action's state is refreshed by hand so that it counts the three new entries.
        f.view->RefreshControls();
        QVERIFY(f.frame->Action(kCmdLogSave)->isEnabled());
        // Save reuses the current name: no dialog comes.
        f.Trigger(kCmdLogSave);
        QCOMPARE(testutil::ReadFile(file), f.list->GetLinesText({0, 1, 2}));
        // A successful save clears the modified flag, and that turns Save off until the list
        // changes again.
        QVERIFY(!f.list->IsModified());
        QVERIFY(!f.frame->Action(kCmdLogSave)->isEnabled());
        QVERIFY(f.frame->Action(kCmdLogSaveAs)->isEnabled());
        QCOMPARE(Settings::TraceLogFileName.Read(f.env.app->SettingsStore(), ""), file);

        // A new entry marks the list modified again, and afterwards the file holds all four lines.
        LogWindowFixture::Comments(3, 1);
        f.view->RefreshControls();
        QVERIFY(f.frame->Action(kCmdLogSave)->isEnabled());
        f.Trigger(kCmdLogSave);
        QCOMPARE(testutil::ReadFile(file), f.list->GetLinesText({0, 1, 2, 3}));

        // A file that cannot be written: the error box and an error entry.
        f.list->SetFileName(f.env.Path("missing/folder/x.log"));
        LogWindowFixture::Comments(4, 1);
        f.view->RefreshControls();
        f.Trigger(kCmdLogSave);
        QCOMPARE(f.env.messages, std::vector<std::string>{"Trace Log file open failed"});
        QVERIFY(f.list->GetEvent(f.list->GetCount() - 1).IsError());
    }

    void saveAsAndSavingOverTheDiskLogAskForAFile() {
        LogWindowFixture f;
        LogWindowFixture::Comments(0, 2);
        f.view->RefreshControls();
        // The disk log keeps earlier runs: Save must not write this run's list over it.
        QCOMPARE(f.list->GetFileName(), f.env.app->m_strLogFile);
        // The disk log's contents are kept so the test can show that the cancelled Save left them
        // untouched.
        const std::string before = testutil::ReadFile(f.env.app->m_strLogFile);
        QStringList titles;
        QStringList proposals;
        // Both dialogs are answered by this one lambda: it records the title and the proposed
        // file, then cancels.
        const auto cancel = [&](QFileDialog& dialog) {
            titles << dialog.windowTitle();
            proposals << dialog.selectedFiles().value(0);
            dialog.reject();
        };
        f.env.modals.Expect<QFileDialog>(cancel);
        // The current name is the disk log's, so Save opens a dialog here instead of writing.
        f.Trigger(kCmdLogSave);
        QCOMPARE(testutil::ReadFile(f.env.app->m_strLogFile), before);
        f.list->SetFileName(f.env.Path("mine.log"));
        f.env.modals.Expect<QFileDialog>(cancel);
        // Save As always asks, even though the list now has a file name of its own.
        f.Trigger(kCmdLogSaveAs);
        QCOMPARE(titles, (QStringList{QStringLiteral("Save Trace Log As"),
                                      QStringLiteral("Save Trace Log As")}));
        QVERIFY(!QFile::exists(QString::fromStdString(f.env.Path("mine.log"))));
        // What the dialog proposes is a new file, never the one being appended to.
        QCOMPARE(proposals,
                 (QStringList{QString::fromStdString(f.env.app->m_strLogFolder + "log-1.log"),
                              QString::fromStdString(f.env.Path("mine-1.log"))}));
    }

    void eventsOfOtherThreadsArriveThroughTheEventLoop() {
        LogWindowFixture f;
        // Joined before the check, so all five events have been handed over and none has reached
        // the list yet.
        std::thread first([] { LogWindowFixture::Comments(0, 5); });
        first.join();
        // Queued, not added by the worker: the list belongs to the GUI thread.
        QCOMPARE(f.list->GetCount(), 0);
        // Running the loop delivers the queued events.
        guitest::Settle();
        QCOMPARE(f.list->GetCount(), 5);
        // An event made here on the GUI thread carries a different thread id from the worker's
        // events.
        QVERIFY(f.list->GetEvent(0).GetThreadId() != TraceNote(-1, "here").GetThreadId());

        // The worker and the GUI thread record at the same time; neither waits for the other.
        constexpr int kEach = 3000;
        std::atomic<bool> done{false};
        std::thread worker([&done] {
            for (int i = 0; i < kEach; ++i) {
                g_Logger.AddEvent(
                    std::make_unique<TraceComment>(-1, "worker " + std::to_string(i)));
            }
            done = true;
        });
        // The GUI thread records while the worker runs, so both sources feed the list at once.
        for (int i = 0; i < kEach; ++i) {
            g_Logger.AddEvent(std::make_unique<TraceComment>(-1, "gui " + std::to_string(i)));
        }
        worker.join();
        QVERIFY(done.load());
        guitest::Settle();
        // 5 earlier entries plus 3000 from each thread, 6005 in all.
        QCOMPARE(f.list->GetCount(), 5 + 2 * kEach);
        QCOMPARE(f.view->Model().rowCount(), f.list->GetCount());
        // Each thread's events keep their order.
        int nextWorker = 0;
        int nextGui = 0;
        // The two threads' rows may interleave in any way. Each prefix, taken on its own, must
        // still count up from 0 without a gap.
        for (int row = 5; row < f.list->GetCount(); ++row) {
            const std::string text = f.Text(row);
            if (text.starts_with("worker ")) {
                QCOMPARE(text, "worker " + std::to_string(nextWorker++));
            } else {
                QCOMPARE(text, "gui " + std::to_string(nextGui++));
            }
        }
        QCOMPARE(nextWorker, kEach);
        QCOMPARE(nextGui, kEach);

        // Events still queued when the window goes are dropped with it, not delivered late.
        std::thread late([] { LogWindowFixture::Comments(0, 3); });
        late.join();
        // The window goes before the loop runs again, so the three queued events have no live
        // window to reach.
        DestroyLogWindow();
        QCoreApplication::processEvents();
        QVERIFY(!g_Logger.HasSink());
    }

    void mouseAndKeysSelectEntries() {
        LogWindowFixture f;
        f.Show();
        LogWindowFixture::Comments(0, 8);
        // The rows are laid out before their rectangles are used as click points.
        QCoreApplication::processEvents();
        CTraceListCtrl* ctrl = f.view->ListCtrl();
        QWidget* viewport = ctrl->viewport();
        auto centre = [&](int row) {
            return ctrl->visualRect(f.view->Model().index(row)).center();
        };
        // A plain click selects row 2. Shift extends the selection to 5, Ctrl takes 3 back out,
        // and End keeps only the last row.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(2));
        QCOMPARE(ctrl->SelectedRows(), std::vector<int>{2});
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, centre(5));
        QCOMPARE(ctrl->SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centre(3));
        QCOMPARE(ctrl->SelectedRows(), (std::vector<int>{2, 4, 5}));
        QTest::keyClick(ctrl, Qt::Key_End);
        QCOMPARE(ctrl->CaretRow(), 7);
        QCOMPARE(ctrl->SelectedRows(), std::vector<int>{7});

        // A click below the last entry selects nothing, and then there is nothing to copy.
        QVERIFY(centre(7).y() + ctrl->RowHeight() < viewport->height());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 2));
        QVERIFY(ctrl->SelectedRows().empty());
        // A known text is placed on the clipboard, so Ctrl+C with nothing selected can be seen to
        // leave it alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        QCoreApplication::processEvents();
        QTest::keyClick(ctrl, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    }

    void listFollowsTheNewestOnlyAtTheEnd() {
        LogWindowFixture f;
        f.Show();
        CTraceListCtrl* ctrl = f.view->ListCtrl();
        LogWindowFixture::Comments(0, 300);
        guitest::Settle();
        QVERIFY(ctrl->IsRowFullyVisible(299));
        // A non-zero scroll range shows that the 300 rows overflow the view, so seeing row 299
        // proves the list followed the newest entry.
        QVERIFY(ctrl->verticalScrollBar()->maximum() > 0);

        // Once the list is scrolled away from the end, new entries must not move the view.
        ctrl->scrollToTop();
        LogWindowFixture::Comments(300, 10);
        QCoreApplication::processEvents();
        QVERIFY(ctrl->IsScrolledToTop());
        QVERIFY(!ctrl->IsRowFullyVisible(309));
        guitest::Settle();
        // Away from the end, ">>" is offered as the way back there.
        QVERIFY(f.view->LastButton()->isEnabled());

        // Going to the end makes the list follow the newest entries again.
        f.view->LastButton()->click();
        LogWindowFixture::Comments(310, 10);
        guitest::Settle();
        QVERIFY(ctrl->IsRowFullyVisible(319));
    }

    void listScrollsSidewaysToTheWidestLine() {
        LogWindowFixture f;
        f.Show();
        CTraceListCtrl* ctrl = f.view->ListCtrl();
        LogWindowFixture::Comments(0, 3);
        QCoreApplication::processEvents();
        // Three short lines fit the width, so there is no sideways range.
        QCOMPARE(ctrl->horizontalScrollBar()->maximum(), 0);

        // A 400-character line is far wider than the view.
        g_Logger.AddEvent(std::make_unique<TraceComment>(-1, std::string(400, 'w')));
        const int wide = f.view->Model().WidestLine();
        QVERIFY(wide > ctrl->viewport()->width());
        guitest::Settle();
        QVERIFY(ctrl->horizontalScrollBar()->maximum() > 0);
        // The range plus the visible width reaches the widest line, so its end can be scrolled
        // into view.
        QVERIFY(ctrl->horizontalScrollBar()->maximum() + ctrl->viewport()->width() >= wide);

        ctrl->selectionModel()->select(f.view->Model().index(3), QItemSelectionModel::Select);
        // Deleting the wide line shrinks the widest width, and the sideways range goes back to 0.
        f.Trigger(kCmdLogDelete);
        QVERIFY(f.view->Model().WidestLine() < wide);
        guitest::Settle();
        QCOMPARE(ctrl->horizontalScrollBar()->maximum(), 0);
    }

    void printsToAPdfFile() {
        LogWindowFixture f;
        LogWindowFixture::Comments(0, 3);
        const QString pdf = QString::fromStdString(f.env.Path("three.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            QVERIFY(f.view->PrintEntries(printer, false));
        }
        QFile three(pdf);
        QVERIFY(three.open(QIODevice::ReadOnly));
        const QByteArray threeBytes = three.readAll();
        QVERIFY(threeBytes.startsWith("%PDF"));
        QCOMPARE(CountPdfPages(threeBytes), 1);

        // Enough lines for several pages; the selection alone fits on one.
        LogWindowFixture::Comments(3, 297);
        // Returns -1 when printing or reading fails, so a failure cannot pass for a page count.
        auto pagesOf = [&](bool selectionOnly, const std::string& name) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(f.env.Path(name)));
            if (!f.view->PrintEntries(printer, selectionOnly)) {
                return -1;
            }
            QFile file(QString::fromStdString(f.env.Path(name)));
            return file.open(QIODevice::ReadOnly) ? CountPdfPages(file.readAll()) : -1;
        };
        // With 300 entries, printing them all needs at least three pages.
        QVERIFY(pagesOf(false, "all.pdf") >= 3);
        QItemSelectionModel* selection = f.view->ListCtrl()->selectionModel();
        // Rows 10 and 250 lie far apart, yet the two of them print on a single page: only the
        // selected rows are printed.
        selection->select(f.view->Model().index(10), QItemSelectionModel::Select);
        selection->select(f.view->Model().index(250), QItemSelectionModel::Select);
        QCOMPARE(pagesOf(true, "selection.pdf"), 1);
    }

    void printDialogOffersTheSelectionFromTwoEntries_data() {
        // Each row gives how many rows are selected, whether the dialog offers "Selection", and
        // whether that range is already chosen.
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("none") << 0 << false << false;
        QTest::newRow("one") << 1 << false << false;
        // The Selection range is offered from two selected rows on. It is chosen in advance only
        // from eleven on.
        QTest::newRow("two") << 2 << true << false;
        QTest::newRow("ten") << 10 << true << false;
        QTest::newRow("eleven") << 11 << true << true;
    }
    void printDialogOffersTheSelectionFromTwoEntries() {
        QFETCH(int, selected);
        QFETCH(bool, offered);
        QFETCH(bool, chosen);
        LogWindowFixture f;
        LogWindowFixture::Comments(0, 20);
        for (int row = 0; row < selected; ++row) {
            f.view->ListCtrl()->selectionModel()->select(f.view->Model().index(row),
                                                         QItemSelectionModel::Select);
        }
        // PDF output means no real printer is needed to build the dialog.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        QPrintDialog dialog(&printer);
        // The dialog is only set up, never run, so its options and range can be read straight
        // away.
        f.view->SetUpPrintDialog(dialog);
        QCOMPARE(dialog.testOption(QAbstractPrintDialog::PrintSelection), offered);
        QCOMPARE(dialog.printRange() == QAbstractPrintDialog::Selection, chosen);
    }

private:
    // Built together with the test object, before initTestCase puts its path into the environment,
    // and removed with the test object after the last test.
    QTemporaryDir m_userConfig;
};

// Builds the QApplication that the widgets need, then runs the slots above in order.
QTEST_MAIN(LogWindowTest)
#include "logwindow_test.moc"
