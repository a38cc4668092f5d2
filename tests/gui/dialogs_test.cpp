// The Options, External Tools, error report, About and tip dialogs, driven through their
// widgets.

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/app/errorreport.h"
#include "base/app/runundo.h"
#include "base/platform/file.h"
#include "base/run/runbudget.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "gui/app/aboutdlg.h"
#include "gui/app/dialogcommands.h"
#include "gui/app/errorreaderdlg.h"
#include "gui/app/tipdlg.h"
#include "gui/mainwnd/filepropertiesdialog.h"
#include "gui/ops/progressdialog.h"
#include "gui/ops/splitpartsinput.h"
#include "gui/settings/settingsdialog.h"
#include "gui/stats/statdlg.h"
#include "gui/stats/statisticdlg.h"
#include "gui/tools/externaltooldlg.h"
#include "gui/tools/hotkeyedit.h"
#include "gui/tools/hotkeys.h"
#include "gui/tools/toolsmenu.h"
#include "gui/trace/tracenotedlg.h"
#include "guitestutil.h"
#include "platform/files.h"

using guitest::Environment;

namespace {

// Flushes the Qt settings first, so that values written through the store appear among the keys.
// The list is sorted, so two snapshots taken around a dialog compare equal only when no key was
// added or removed, whatever order Qt lists them in.
QStringList SettingsKeys(Environment& env) {
    env.app->QtSettings().Sync();
    QStringList keys = env.app->QtSettings().Qt().allKeys();
    keys.sort();
    return keys;
}

// The labels a combo box shows, in row order. The encoding test builds a set from them to prove
// that no two rows share a label.
QStringList ItemTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

// The data string of each row, in order. In the encoding list the first row's data is empty, which
// stands for automatic detection, so expected lists start with an empty QString.
QStringList ItemData(const QComboBox* combo) {
    QStringList data;
    for (int i = 0; i < combo->count(); ++i) {
        data << combo->itemData(i).toString();
    }
    return data;
}

// What an encoding list has chosen: the encoding's code, or "Automatic".
QString ChosenEncoding(const QComboBox* combo) {
    // An empty data string is the automatic row, so rows can be compared by their codes, with one
    // readable word for the row that has none.
    const QString code = combo->currentData().toString();
    return code.isEmpty() ? QStringLiteral("Automatic") : code;
}

// Column 0 of every row in the dialog's list, top to bottom. Tests compare it with ToolTitles to
// show that the widget and the application's array stay in the same order.
QStringList RowTitles(const CExternalToolDlg& dialog) {
    QStringList titles;
    for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i) {
        titles << dialog.List()->topLevelItem(i)->text(0);
    }
    return titles;
}

// Turns string literals into a QStringList, so an expected order such as {"b", "a", "c"} can go
// straight into QCOMPARE.
QStringList Titles(std::initializer_list<const char*> titles) {
    QStringList list;
    for (const char* title : titles) {
        list << QString::fromLatin1(title);
    }
    return list;
}

// Reads the titles from the application's own tool array, not from the dialog. This lets tests
// show that edits reach the model while the dialog is still open.
QStringList ToolTitles(const CBasedApp& app) {
    QStringList titles;
    for (const auto& tool : app.m_arrExternalTools) {
        titles << QString::fromStdString(tool->m_strTitle);
    }
    return titles;
}

// Returns -1 when nothing is selected; otherwise the row of the first selected item.
int SelectedRow(const CExternalToolDlg& dialog) {
    const auto selected = dialog.List()->selectedItems();
    // With a single-selection list, the front item is the only one, so its top-level index is the
    // selected row.
    return selected.isEmpty() ? -1 : dialog.List()->indexOfTopLevelItem(selected.front());
}

// Each tool's command is "/bin/" followed by its title, so a launch can be traced back to the tool
// that caused it: title "b" gives "/bin/b", which the hot-key test expects the launcher to record.
void AddTools(CBasedApp& app, const std::vector<std::string>& titles) {
    for (const std::string& title : titles) {
        auto tool = std::make_unique<CExternalTool>();
        tool->m_strTitle = title;
        tool->m_strCommand = "/bin/" + title;
        app.m_arrExternalTools.push_back(std::move(tool));
    }
}

// One menu entry reduced to what the tests compare. A separator keeps an empty text and id -1, so
// a whole menu, separators included, can be checked as one list.
struct MenuRow {
    QString text;
    int id;  // -1 for a separator
    bool operator==(const MenuRow&) const = default;
};

// Non-separator actions carry their command id in data(), read as an int, so "first" at id 32772
// and the next tool at 32773 can be checked in order.
QList<MenuRow> MenuRows(const QMenu& menu) {
    QList<MenuRow> rows;
    for (const QAction* action : menu.actions()) {
        rows.append({action->isSeparator() ? QString() : action->text(),
                     action->isSeparator() ? -1 : action->data().toInt()});
    }
    return rows;
}

// Stands in for the real launcher. It records each command it is asked to open, ignores the
// arguments and reports success, so a test sees what would have started without starting anything.
class RecordingLauncher final : public ILauncher {
public:
    bool Open(const std::string& command, const std::vector<std::string>&) override {
        commands.push_back(command);
        return true;
    }
    std::vector<std::string> commands;
};

// Points the temporary folder (and so the error report) at a folder of the test's own.
class TempFolderOverride {
public:
    // Saves TMPDIR's current value, and whether it was set at all, before changing it. The error
    // report then resolves under the given folder, as errorReportShowsTheReportOrNoFile checks by
    // comparing the report's file name.
    explicit TempFolderOverride(const QString& folder) : m_old(qgetenv("TMPDIR")) {
        m_had = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", folder.toLocal8Bit());
    }
    // Puts TMPDIR back as it was found. If it was unset, it is removed rather than set to an empty
    // value, so later tests see the same environment as before.
    ~TempFolderOverride() {
        if (m_had) {
            qputenv("TMPDIR", m_old);
        } else {
            qunsetenv("TMPDIR");
        }
    }

private:
    // The value TMPDIR had before the override; it is used only when m_had is true.
    QByteArray m_old;
    // Kept apart from m_old because an unset variable and an empty one both read back as an empty
    // byte array.
    bool m_had = false;
};

}  // namespace

// Registers QList<int> with Qt's meta-type system so that the data tables below can use it as a
// column type and fetch it with QFETCH.
Q_DECLARE_METATYPE(QList<int>)

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. g_bEnableLog is process-wide and survives each Environment,
    // and the Options test turns it off in its keepLog=false rows, so it is set back on before the
    // next test.
    void cleanup() { g_bEnableLog = true; }

    // ---- Options ----------------------------------------------------------------------------

    void optionsOkWritesEverySetting_data() {
        // Columns: the two check boxes, whether auto-save ends up on, the period text exactly as
        // typed, the SaveTime expected in the store, and the minutes passed to the restart
        // callback (an empty list when no restart is expected).
        QTest::addColumn<bool>("showTips");
        QTest::addColumn<bool>("keepLog");
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("restarts");
        // The period is read from its leading digits: "12abc" stores 12, while "x7" and an empty
        // field store 0. When auto-save ends off, the period is still stored but no restart is
        // asked for.
        QTest::newRow("5, auto-save on")
            << true << true << true << QStringLiteral("5") << 5 << QList<int>{5};
        QTest::newRow("leading digits")
            << false << false << true << QStringLiteral("12abc") << 12 << QList<int>{12};
        QTest::newRow("no digits")
            << true << false << true << QStringLiteral("") << 0 << QList<int>{0};
        QTest::newRow("letters first")
            << true << true << true << QStringLiteral("x7") << 0 << QList<int>{0};
        QTest::newRow("auto-save off")
            << false << true << false << QStringLiteral("5") << 5 << QList<int>{};
        // More minutes than the timer's milliseconds can hold.
        QTest::newRow("above the spin's top") << true << true << true << QStringLiteral("99999")
                                              << kMaxSaveTime << QList<int>{kMaxSaveTime};
    }
    // Sets every General and Logging field through the widgets, clicks OK, then reads each value
    // back from the store and from the live application state.
    void optionsOkWritesEverySetting() {
        QFETCH(bool, showTips);
        QFETCH(bool, keepLog);
        QFETCH(bool, autoSave);
        QFETCH(QString, period);
        QFETCH(int, stored);
        QFETCH(QList<int>, restarts);
        Environment env;
        ISettingsStore& store = env.app->SettingsStore();
        // A running period that differs from every row's value, so the last check can show the
        // dialog stores the new period without changing the one in use.
        env.app->m_iSaveTime = 10;
        QList<int> restarted;
        // The callback collects every restart the dialog asks for, so the test can check both how
        // many restarts there were and with how many minutes.
        CSettingsDialog dialog(*env.app, [&](int minutes) { restarted << minutes; });
        CSettingPages* page = dialog.Pages();

        page->ShowTipsCheck()->setChecked(showTips);
        page->KeepLogCheck()->setChecked(keepLog);
        if (!page->AutoSaveCheck()->isChecked()) {
            page->AutoSaveCheck()->click();  // the period can be typed only while it is on
        }
        // Select-all followed by Delete clears the field through key events before the text is
        // typed. The comparison after it shows that the field takes the text as typed, letters
        // included, so it is parsed only on OK.
        page->PeriodEdit()->selectAll();
        QTest::keyClick(page->PeriodEdit(), Qt::Key_Delete);
        QTest::keyClicks(page->PeriodEdit(), period);
        QCOMPARE(page->PeriodEdit()->text(), period);
        // Auto-save is switched off only after typing, since the period field takes input only
        // while auto-save is on.
        if (!autoSave) {
            page->AutoSaveCheck()->click();
        }
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // TipStartUp is stored inverted: 0 when tips are shown at start, 1 when they are not.
        QCOMPARE(Settings::TipStartUp.Read(store), showTips ? 0 : 1);
        QCOMPARE(Settings::EnableLog.Read(store), keepLog);
        // The log switch takes effect in the running program at once, not only in the store.
        QCOMPARE(g_bEnableLog.load(), keepLog);
        QCOMPARE(Settings::SaveTime.Read(store), stored);
        QCOMPARE(Settings::AutoSaveEnable.Read(store), autoSave);
        QCOMPARE(env.app->m_bAutoSaveEnable, autoSave);
        QCOMPARE(restarted, restarts);
        QCOMPARE(env.app->m_iSaveTime, 10);  // the next start reads the new period
    }

    // Stores one set of values, checks that the dialog shows each of them, changes every kind of
    // field, then cancels. The key snapshot must match exactly, so Cancel may neither change a
    // value nor add a new key.
    void optionsShowTheStoredSettingsAndCancelWritesNothing() {
        Environment env;
        ISettingsStore& store = env.app->SettingsStore();
        // TipStartUp 1 means tips are off, so the Show Tips box must open unticked.
        Settings::TipStartUp.Write(store, 1);
        Settings::EnableLog.Write(store, true);
        Settings::AutoSaveEnable.Write(store, false);
        Settings::SaveTime.Write(store, 25);
        const QStringList keys = SettingsKeys(env);
        bool restarted = false;
        CSettingsDialog dialog(*env.app, [&](int) { restarted = true; });
        CSettingPages* page = dialog.Pages();
        QVERIFY(!page->ShowTipsCheck()->isChecked());
        QVERIFY(page->KeepLogCheck()->isChecked());
        QVERIFY(!page->AutoSaveCheck()->isChecked());
        QCOMPARE(page->PeriodEdit()->text(), QStringLiteral("25"));

        page->ShowTipsCheck()->click();
        page->KeepLogCheck()->click();
        page->AutoSaveCheck()->click();
        // Index 2 of each list is chosen simply as a row other than the current one, so that
        // Cancel has real changes to throw away.
        page->TextEncodingCombo()->setCurrentIndex(2);
        page->LegacyCodePageCombo()->setCurrentIndex(2);
        page->RunMemorySpin()->setValue(100);
        page->TempFolderEdit()->setText(QStringLiteral("/nowhere/at/all"));
        dialog.Buttons()->button(QDialogButtonBox::Cancel)->click();

        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(SettingsKeys(env), keys);
        QCOMPARE(Settings::TipStartUp.Read(store), 1);
        QCOMPARE(Settings::EnableLog.Read(store), true);
        QCOMPARE(Settings::AutoSaveEnable.Read(store), false);
        QCOMPARE(Settings::SaveTime.Read(store), 25);
        QVERIFY(g_bEnableLog);
        QVERIFY(!env.app->m_bAutoSaveEnable);
        QVERIFY(!restarted);
    }

    // Checks that the period field follows the auto-save box both ways, then that a second dialog
    // built after storing AutoSaveEnable=true opens with the field already enabled, which shows
    // the state is read from the store when the dialog is made.
    void optionsPeriodIsEnabledOnlyWithAutoSave() {
        Environment env;
        CSettingsDialog off(*env.app);
        CSettingPages* page = off.Pages();
        QVERIFY(!page->PeriodEdit()->isEnabled());
        page->AutoSaveCheck()->click();
        QVERIFY(page->PeriodEdit()->isEnabled());
        page->AutoSaveCheck()->click();
        QVERIFY(!page->PeriodEdit()->isEnabled());

        Settings::AutoSaveEnable.Write(env.app->SettingsStore(), true);
        CSettingsDialog on(*env.app);
        QVERIFY(on.Pages()->PeriodEdit()->isEnabled());
    }

    // The encoding list is an automatic row followed by every offered encoding in OfferedEncodings
    // order. The code-page list holds only those whose names do not start with "UTF-". The
    // code-page list is enabled only while the encoding is automatic.
    void optionsOfferTheEncodingsAndTheLegacyCodePages() {
        Environment env;
        CSettingsDialog dialog(*env.app);
        QComboBox* encodings = dialog.Pages()->TextEncodingCombo();
        QComboBox* codePages = dialog.Pages()->LegacyCodePageCombo();
        QStringList offered;
        QStringList legacy;
        for (const std::string& name : OfferedEncodings()) {
            offered << QString::fromStdString(name);
            if (!name.starts_with("UTF-")) {
                legacy << QString::fromStdString(name);
            }
        }
        // Prepending one empty QString stands for the automatic row, which has no code.
        QCOMPARE(ItemData(encodings), QStringList{QString()} + offered);
        QCOMPARE(ItemData(codePages), legacy);
        // Named as people know them, every one apart.
        QCOMPARE(encodings->itemText(0), QStringLiteral("Automatic"));
        QCOMPARE(encodings->itemText(encodings->findData(QStringLiteral("windows-1251"))),
                 QStringLiteral("Cyrillic (Windows-1251)"));
        QCOMPARE(encodings->itemText(encodings->findData(QStringLiteral("UTF-16LE"))),
                 QStringLiteral("Unicode (UTF-16 LE)"));
        const QStringList texts = ItemTexts(encodings);
        // A set keeps one copy of each label, so its size equals the row count only if every label
        // is unique.
        QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), encodings->count());
        QCOMPARE(encodings->currentText(), QStringLiteral("Automatic"));
        // With nothing stored, detection falls back to windows-1252, shown under its readable
        // label.
        QCOMPARE(codePages->currentText(), QStringLiteral("Western European (Windows-1252)"));
        // Only detection falls back to the code page.
        QVERIFY(codePages->isEnabled());
        encodings->setCurrentIndex(encodings->findData(QStringLiteral("UTF-16LE")));
        QVERIFY(!codePages->isEnabled());
        encodings->setCurrentIndex(0);
        QVERIFY(codePages->isEnabled());
    }

    // The choices come back as they were stored, under ICU's names; what no converter knows
    // shows the default, and an encoding the list does not offer is kept.
    void optionsShowTheStoredEncodingsAndOkKeepsThem_data() {
        // Each row stores an encoding and a code page, then says what the two lists should show.
        // Aliases such as cp1251 are shown under their canonical names; an unknown encoding shows
        // Automatic; a code page the code-page list excludes, such as UTF-16LE, shows the
        // windows-1252 default.
        QTest::addColumn<QString>("storedEncoding");
        QTest::addColumn<QString>("storedCodePage");
        QTest::addColumn<QString>("shownEncoding");
        QTest::addColumn<QString>("shownCodePage");
        QTest::newRow("offered") << QStringLiteral("UTF-8") << QStringLiteral("KOI8-R")
                                 << QStringLiteral("UTF-8") << QStringLiteral("KOI8-R");
        QTest::newRow("other names") << QStringLiteral("cp1251") << QStringLiteral("cp866")
                                     << QStringLiteral("windows-1251") << QStringLiteral("IBM866");
        QTest::newRow("unknown") << QStringLiteral("nonsense") << QStringLiteral("UTF-16LE")
                                 << QStringLiteral("Automatic") << QStringLiteral("windows-1252");
        QTest::newRow("not offered")
            << QStringLiteral("x-mac-cyrillic") << QStringLiteral("ISO-8859-4")
            << QStringLiteral("x-mac-cyrillic") << QStringLiteral("ISO-8859-4");
    }
    // Shows the stored pair, clicks OK without touching anything, and checks that the store then
    // holds exactly what was shown. So an alias comes back under its canonical name, and Automatic
    // comes back as an empty encoding.
    void optionsShowTheStoredEncodingsAndOkKeepsThem() {
        QFETCH(QString, storedEncoding);
        QFETCH(QString, storedCodePage);
        QFETCH(QString, shownEncoding);
        QFETCH(QString, shownCodePage);
        Environment env;
        ISettingsStore& store = env.app->SettingsStore();
        Settings::TextEncodingName.Write(store, storedEncoding.toStdString());
        Settings::LegacyCodePage.Write(store, storedCodePage.toStdString());
        CSettingsDialog dialog(*env.app);
        QCOMPARE(ChosenEncoding(dialog.Pages()->TextEncodingCombo()), shownEncoding);
        QCOMPARE(ChosenEncoding(dialog.Pages()->LegacyCodePageCombo()), shownCodePage);
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        // ReadTextReadOptions is what the rest of the program reads, so this checks the values as
        // they will be used, not just the raw keys.
        const TextReadOptions stored = ReadTextReadOptions(store);
        QCOMPARE(QString::fromStdString(stored.encoding),
                 shownEncoding == QStringLiteral("Automatic") ? QString() : shownEncoding);
        QCOMPARE(QString::fromStdString(stored.fallback), shownCodePage);
    }

    // A memory of 0 means automatic. The spin shows the resulting size in MB: a default budget of
    // 2147483648 bytes, shifted right by 20, reads "Automatic (2048 MB)". An empty folder field
    // shows the default folder, home plus "Temp/", as its placeholder.
    void optionsShowWhatAnAutomaticBudgetMeansHere() {
        Environment env;
        CSettingsDialog dialog(*env.app);
        QSpinBox* memory = dialog.Pages()->RunMemorySpin();
        QLineEdit* folder = dialog.Pages()->TempFolderEdit();
        const qulonglong automatic = CRunBudget{}.Memory() >> 20;
        QCOMPARE(memory->value(), 0);
        QCOMPARE(memory->text(), QStringLiteral("Automatic (%1 MB)").arg(automatic));
        QVERIFY(folder->text().isEmpty());
        QCOMPARE(folder->placeholderText(), QString::fromStdString(env.home + "Temp/"));
        // The spin offers no more than the machine has.
        const qulonglong physical = PhysicalMemoryBytes() >> 20;
        if (physical != 0) {
            QCOMPARE(qulonglong(memory->maximum()), physical);
        }

        // OK with both fields left at their defaults stores memory 0 and keeps the default
        // temporary folder.
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const CRunBudget budget = ReadRunBudget(env.app->SettingsStore(), env.app->GetTempFolder());
        QCOMPARE(qulonglong{budget.memoryBytes}, qulonglong{0});
        QCOMPARE(budget.tempFolder, env.home + "Temp/");
    }

    // What OK stores comes back in the next dialog; a folder is kept in its clean form, and a
    // memory the spin would not offer on this machine is kept as it was.
    void optionsKeepTheBudget_data() {
        // A stored value of -1 means the megabytes are set in the spin; otherwise that value is
        // written to the store first and becomes the expected megabytes, so the -1 in the last
        // row's megabytes column is never used.
        QTest::addColumn<int>("stored");     // -1: set in the spin instead
        QTest::addColumn<QString>("typed");  // "@" stands for the test's folder
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<QString>("folder");  // under the test's folder
        QTest::newRow("typed") << -1 << QStringLiteral("@/scratch") << 512
                               << QStringLiteral("scratch");
        // Leading and trailing spaces, a doubled slash and a trailing slash are all dropped: the
        // field's text becomes the plain path of scratch/deep under the test folder.
        QTest::newRow("spaces and separators")
            << -1 << QStringLiteral("  @/scratch//deep/ ") << 64 << QStringLiteral("scratch/deep");
        // Physical megabytes plus 4096, capped at INT_MAX/2 so the value fits the int column: on a
        // 16384 MB machine the stored value is 20480, above anything the spin offers.
        QTest::newRow("more than this machine has")
            << int(std::min<uint64_t>((PhysicalMemoryBytes() >> 20) + 4096, INT_MAX / 2))
            << QStringLiteral("@/scratch") << -1 << QStringLiteral("scratch");
    }
    void optionsKeepTheBudget() {
        QFETCH(int, stored);
        QFETCH(QString, typed);
        QFETCH(int, megabytes);
        QFETCH(QString, folder);
        Environment env;
        ISettingsStore& store = env.app->SettingsStore();
        // Both folders are made beforehand, so OK finds them present and asks no question about
        // making them.
        QVERIFY(QDir().mkpath(QString::fromStdString(env.Path("scratch/deep"))));
        if (stored >= 0) {
            Settings::RunMemoryMB.Write(store, stored);
            megabytes = stored;
        }
        {
            CSettingsDialog dialog(*env.app);
            CSettingPages* page = dialog.Pages();
            if (stored < 0) {
                page->RunMemorySpin()->setValue(megabytes);
            }
            QCOMPARE(page->RunMemorySpin()->value(), megabytes);
            // QString::replace changes typed in place; "@" becomes the test's own folder, giving
            // an absolute path.
            page->TempFolderEdit()->setText(typed.replace(QStringLiteral("@"), env.dir.path()));
            dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // The megabytes, including a stored value above the spin's top, must survive the round
        // trip through OK unchanged.
        QCOMPARE(Settings::RunMemoryMB.Read(store), megabytes);
        QCOMPARE(Settings::TempFolder.Read(store), env.Path(folder.toStdString()));
        CSettingsDialog again(*env.app);
        QCOMPARE(again.Pages()->RunMemorySpin()->value(), megabytes);
        QCOMPARE(again.Pages()->TempFolderEdit()->text(),
                 QString::fromStdString(env.Path(folder.toStdString())));
        // Passes only if every dialog the test queued was shown and answered; since none was
        // queued here, OK ran without any prompt.
        QVERIFY(env.modals.AllAnswered());
    }

    // A folder that cannot hold temporary files keeps the dialog open, says why and stores
    // nothing.
    void optionsRefuseATempFolderThatCannotBeUsed_data() {
        // Each row is a folder the temporary-files field must refuse, with the error text
        // expected; "@" is replaced by the test's folder. A relative path, an existing file, and a
        // path under a file each give their own reason.
        QTest::addColumn<QString>("typed");  // "@" stands for the test's folder
        QTest::addColumn<QString>("message");
        QTest::newRow("relative") << QStringLiteral("scratch")
                                  << QStringLiteral(
                                         "Can't use the folder scratch\n"
                                         "It is not a full path.");
        QTest::newRow("a file") << QStringLiteral("@/file.txt")
                                << QStringLiteral(
                                       "Can't use the folder @/file.txt\n"
                                       "It is not a folder.");
        QTest::newRow("under a file") << QStringLiteral("@/file.txt/sub")
                                      << QStringLiteral(
                                             "Can't create the folder @/file.txt/sub\n"
                                             "Not a directory");
    }
    // The test folder holds file.txt, so "@/file.txt" names a file and "@/file.txt/sub" lies under
    // one. A snapshot of the keys before OK must match the one after.
    void optionsRefuseATempFolderThatCannotBeUsed() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Environment env;
        testutil::WriteFile(env.Path("file.txt"), "x");
        typed.replace(QStringLiteral("@"), env.dir.path());
        message.replace(QStringLiteral("@"), env.dir.path());
        const QStringList keys = SettingsKeys(env);
        CSettingsDialog dialog(*env.app);
        dialog.Pages()->RunMemorySpin()->setValue(128);
        dialog.Pages()->TempFolderEdit()->setText(typed);
        // A path under a file does not exist yet, so the dialog first asks whether to create it.
        // The test answers Yes, and the error then comes from the failed creation.
        if (typed.endsWith(QStringLiteral("/sub"))) {
            env.modals.Expect<QMessageBox>(
                [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        }
        QString shown;
        // Queued expectations are answered in the order the boxes appear, so this error box is
        // handled after any creation question queued above.
        env.modals.Expect<QMessageBox>([&](QMessageBox& box) {
            QCOMPARE(box.windowTitle(), QStringLiteral("Error"));
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(env.modals.AllAnswered());
        QCOMPARE(shown, message);
        // A refused folder leaves the dialog unaccepted, so the user can correct the field.
        QVERIFY(dialog.result() != int(QDialog::Accepted));
        QCOMPARE(SettingsKeys(env), keys);
    }

    // A folder that is not there yet is made when the user agrees, else the dialog stays open.
    void optionsOfferToMakeAMissingTempFolder() {
        // The first OK is answered No: the folder is not made, the dialog stays open and no
        // TempFolder key is written. The second OK is answered Yes: the folder is made and stored
        // exactly as typed.
        Environment env;
        const QString missing = QString::fromStdString(env.Path("new/temp"));
        CSettingsDialog dialog(*env.app);
        dialog.Pages()->TempFolderEdit()->setText(missing);
        QString asked;
        env.modals.Expect<QMessageBox>([&](QMessageBox& box) {
            QCOMPARE(box.windowTitle(), QStringLiteral("Question"));
            asked = box.text();
            box.button(QMessageBox::No)->click();
        });
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(asked, QStringLiteral("The folder %1 does not exist.\nCreate it?").arg(missing));
        QVERIFY(dialog.result() != int(QDialog::Accepted));
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(!Settings::TempFolder.Exists(env.app->SettingsStore()));

        env.modals.Expect<QMessageBox>(
            [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(missing).isDir());
        QCOMPARE(Settings::TempFolder.Read(env.app->SettingsStore()), missing.toStdString());
        QVERIFY(env.modals.AllAnswered());
    }

    // The default temporary folder is made first so that the file dialog can open there. The test
    // checks where it opens, then picks another folder and expects the field to show that choice.
    void optionsBrowseForTheTempFolder() {
        Environment env;
        const QString chosen = QString::fromStdString(env.Path("scratch"));
        QVERIFY(QDir().mkpath(chosen));
        QVERIFY(QDir().mkpath(QString::fromStdString(env.home + "Temp")));
        CSettingsDialog dialog(*env.app);
        env.modals.Expect<QFileDialog>([&](QFileDialog& files) {
            QCOMPARE(files.windowTitle(), QStringLiteral("Folder for temporary files"));
            // It opens where the temporary files go now.
            QCOMPARE(QDir(files.directory()).absolutePath() + QStringLiteral("/"),
                     QString::fromStdString(env.home + "Temp/"));
            guitest::ChooseFile(files, chosen);
        });
        dialog.Pages()->TempFolderBrowseButton()->click();
        QVERIFY(env.modals.AllAnswered());
        QCOMPARE(dialog.Pages()->TempFolderEdit()->text(), chosen);
    }

    // Four pages are numbered 0 to 3, so a stored tab of 4 falls outside them and the dialog opens
    // on the first page. A stored 3 opens the Logging page.
    void optionsShowTheFirstPageForOneThatDoesNotExist() {
        Environment env;
        Settings::SettingsDialogCurrentTab.Write(env.app->SettingsStore(), 4);
        CSettingsDialog dialog(*env.app);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
        QStringList titles;
        for (int i = 0; i < dialog.Pages()->count(); ++i) {
            titles << dialog.Pages()->tabText(i);
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("General"), QStringLiteral("Text"),
                                      QStringLiteral("Runs and memory"), QStringLiteral("Logging")}));
        QCOMPARE(dialog.Pages()->currentIndex(), 0);

        Settings::SettingsDialogCurrentTab.Write(env.app->SettingsStore(), 3);
        CSettingsDialog logging(*env.app);
        QCOMPARE(logging.Pages()->currentIndex(), int(CSettingPages::kLoggingPage));
    }

    // Every setting says what it does, on the page where it belongs.
    void optionsEverySettingHasATooltip() {
        Environment env;
        CSettingsDialog dialog(*env.app);
        CSettingPages* pages = dialog.Pages();
        // Each field paired with the index of the page it must sit on. isAncestorOf checks
        // placement, and each field's object name labels a failure.
        const std::pair<QWidget*, int> fields[] = {
            {pages->ShowTipsCheck(), CSettingPages::kGeneralPage},
            {pages->AutoSaveCheck(), CSettingPages::kGeneralPage},
            {pages->PeriodEdit(), CSettingPages::kGeneralPage},
            {pages->TextEncodingCombo(), CSettingPages::kTextPage},
            {pages->LegacyCodePageCombo(), CSettingPages::kTextPage},
            {pages->LineEndsCombo(), CSettingPages::kTextPage},
            {pages->SortLocaleEdit(), CSettingPages::kTextPage},
            {pages->RunMemorySpin(), CSettingPages::kRunsPage},
            {pages->TempFolderEdit(), CSettingPages::kRunsPage},
            {pages->UndoLimitSpin(), CSettingPages::kRunsPage},
            {pages->KeepLogCheck(), CSettingPages::kLoggingPage},
            {pages->LogLimitSpin(), CSettingPages::kLoggingPage},
        };
        for (const auto& [field, page] : fields) {
            QVERIFY2(!field->toolTip().isEmpty(), qPrintable(field->objectName()));
            QVERIFY2(pages->widget(page)->isAncestorOf(field), qPrintable(field->objectName()));
        }
    }

    // The undo limit and the disk log's limit are stored in MB and in force at once.
    void optionsKeepTheLimitsOfUndoAndOfTheDiskLog() {
        // The undo limit defaults to 1024 MB. Undo is switched on with a small limit before OK, so
        // that the new limit has a running undo store to apply to.
        Environment env;
        ISettingsStore& store = env.app->SettingsStore();
        CSettingsDialog dialog(*env.app);
        QCOMPARE(dialog.Pages()->UndoLimitSpin()->value(), 1024);
        QCOMPARE(dialog.Pages()->LogLimitSpin()->value(), Settings::TraceLogLimitMB.defaultValue);
        env.app->RunUndo().Enable(env.home + "Temp/Undo/", 1);
        dialog.Pages()->UndoLimitSpin()->setValue(3);
        dialog.Pages()->LogLimitSpin()->setValue(0);
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(Settings::UndoLimitMB.Read(store), 3);
        QCOMPARE(Settings::TraceLogLimitMB.Read(store), 0);
        // ReadUndoLimit gives bytes: 3 MB is 3 << 20 = 3145728.
        QCOMPARE(ReadUndoLimit(store), uint64_t(3) << 20);
        // A log limit of 0 means no limit, which the spin shows as text instead of a number.
        QCOMPARE(dialog.Pages()->LogLimitSpin()->text(), QStringLiteral("No limit"));
        // Switches undo off again, so no undo folder or limit carries over from this test.
        env.app->RunUndo().Enable({}, 0);
    }

    // ---- External Tools ---------------------------------------------------------------------

    void toolsAreNumberedByTheCountBeforeThem() {
        // A new tool is named after the number of tools before it. Three adds give #0, #1 and #2.
        // Deleting #0 leaves two tools, so the next add is named #2 again, and two tools then
        // share that title.
        Environment env;
        CExternalToolDlg dialog(*env.app);
        for (int i = 0; i < 3; ++i) {
            dialog.AddButton()->click();
        }
        const QStringList three = {QStringLiteral("External Tool #0"),
                                   QStringLiteral("External Tool #1"),
                                   QStringLiteral("External Tool #2")};
        QCOMPARE(ToolTitles(*env.app), three);
        QCOMPARE(RowTitles(dialog), three);
        QCOMPARE(SelectedRow(dialog), 2);
        QCOMPARE(dialog.TitleEdit()->text(), QStringLiteral("External Tool #2"));

        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
        dialog.DeleteButton()->click();
        QCOMPARE(ToolTitles(*env.app), (QStringList{QStringLiteral("External Tool #1"),
                                                    QStringLiteral("External Tool #2")}));
        // After a delete, the selection moves to the row that took the deleted one's place, and
        // the fields show that tool.
        QCOMPARE(SelectedRow(dialog), 0);  // the row that took its place
        QCOMPARE(dialog.TitleEdit()->text(), QStringLiteral("External Tool #1"));
        dialog.AddButton()->click();
        QCOMPARE(ToolTitles(*env.app).last(), QStringLiteral("External Tool #2"));
        QCOMPARE(ToolTitles(*env.app).size(), 3);
    }

    // Up and Down reorder both the application's array and the list rows, and the selection
    // follows the moved tool. Down is disabled on the last row and Up on the first.
    void upAndDownKeepTheMovedToolSelected() {
        Environment env;
        AddTools(*env.app, {"a", "b", "c"});
        CExternalToolDlg dialog(*env.app);
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
        dialog.DownButton()->click();
        QCOMPARE(ToolTitles(*env.app), Titles({"b", "a", "c"}));
        QCOMPARE(RowTitles(dialog), Titles({"b", "a", "c"}));
        QCOMPARE(SelectedRow(dialog), 1);
        QCOMPARE(dialog.TitleEdit()->text(), QStringLiteral("a"));
        dialog.DownButton()->click();
        QCOMPARE(ToolTitles(*env.app), Titles({"b", "c", "a"}));
        QCOMPARE(SelectedRow(dialog), 2);
        QVERIFY(!dialog.DownButton()->isEnabled());
        dialog.UpButton()->click();
        dialog.UpButton()->click();
        QCOMPARE(ToolTitles(*env.app), Titles({"a", "b", "c"}));
        QCOMPARE(SelectedRow(dialog), 0);
        QVERIFY(!dialog.UpButton()->isEnabled());
    }

    void buttonsAndFieldsFollowTheSelection_data() {
        QTest::addColumn<int>("tools");
        // The edit column covers Delete, Browse, the three text fields and the hot-key field,
        // which all follow one rule. Delete All depends only on whether any tool exists.
        QTest::addColumn<int>("select");  // -1: none
        QTest::addColumn<bool>("edit");   // Delete, browse, fields, hot key
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("deleteAll");
        QTest::newRow("no tools") << 0 << -1 << false << false << false << false;
        QTest::newRow("one tool") << 1 << 0 << true << false << false << true;
        QTest::newRow("two, first") << 2 << 0 << true << false << true << true;
        QTest::newRow("two, last") << 2 << 1 << true << true << false << true;
        // With tools present but none selected, nothing can be edited, yet Delete All stays
        // enabled.
        QTest::newRow("two, none selected") << 2 << -1 << false << false << false << true;
    }
    void buttonsAndFieldsFollowTheSelection() {
        QFETCH(int, tools);
        QFETCH(int, select);
        QFETCH(bool, edit);
        QFETCH(bool, up);
        QFETCH(bool, down);
        QFETCH(bool, deleteAll);
        Environment env;
        // Tools are named a, b, c and so on, one letter each, so the selected row's title is the
        // letter 'a' plus the row: row 1 shows "b".
        for (int i = 0; i < tools; ++i) {
            AddTools(*env.app, {std::string(1, char('a' + i))});
        }
        // The dialog restores its selection from this setting when it opens; -1 selects nothing.
        Settings::ExternalToolSelectedRow.Write(env.app->SettingsStore(), select);
        CExternalToolDlg dialog(*env.app);
        QCOMPARE(SelectedRow(dialog), select);
        QCOMPARE(dialog.AddButton()->isEnabled(), true);
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 dialog.DeleteButton(), dialog.BrowseButton(), dialog.TitleEdit(),
                 dialog.CommandEdit(), dialog.ArgumentsEdit(), dialog.HotKeyEdit()}) {
            QVERIFY2(widget->isEnabled() == edit, qPrintable(widget->objectName()));
        }
        QCOMPARE(dialog.UpButton()->isEnabled(), up);
        QCOMPARE(dialog.DownButton()->isEnabled(), down);
        QCOMPARE(dialog.DeleteAllButton()->isEnabled(), deleteAll);
        QCOMPARE(dialog.TitleEdit()->text(),
                 select >= 0 ? QString(QLatin1Char(char('a' + select))) : QString());
    }

    // Three rounds: No with the box ticked removes nothing and remembers nothing; Yes with the box
    // ticked removes every tool and remembers the choice; later, Delete All removes without
    // asking.
    void deleteAllAsksUnlessToldNotTo() {
        Environment env;
        ISettingsStore& store = env.app->SettingsStore();
        AddTools(*env.app, {"a", "b"});
        CExternalToolDlg dialog(*env.app);

        // Answered No: nothing goes, nothing is remembered.
        env.modals.Expect<QMessageBox>([](QMessageBox& box) {
            QCOMPARE(box.windowTitle(), QStringLiteral("Question"));
            QCOMPARE(box.text(), QStringLiteral("Are you sure to delete all external tools ?"));
            QVERIFY(box.checkBox() != nullptr);
            QCOMPARE(box.checkBox()->text(), QStringLiteral("Don't ask me again"));
            box.checkBox()->setChecked(true);
            box.button(QMessageBox::No)->click();
        });
        dialog.DeleteAllButton()->click();
        QCOMPARE(ToolTitles(*env.app), Titles({"a", "b"}));
        QVERIFY(!Settings::ExtToolsDontAsk.Exists(store));

        // Yes with the box ticked: all go, and the question is not asked again.
        env.modals.Expect<QMessageBox>([](QMessageBox& box) {
            box.checkBox()->setChecked(true);
            box.button(QMessageBox::Yes)->click();
        });
        dialog.DeleteAllButton()->click();
        QVERIFY(env.app->m_arrExternalTools.empty());
        QCOMPARE(dialog.List()->topLevelItemCount(), 0);
        QVERIFY(!dialog.DeleteAllButton()->isEnabled());
        // The remembered choice is read from the raw settings key, which shows the value 1 is what
        // lands on disk.
        QCOMPARE(store.ReadInt("Settings", "ExtTools", 0), 1);

        dialog.AddButton()->click();
        dialog.AddButton()->click();
        bool asked = false;
        // Replaces the question with a hook that only notes whether it was called. Its No answer
        // would keep the tools, so the emptied list also shows the question was skipped.
        dialog.askDeleteAll = [&](const std::string&, const std::string&) {
            asked = true;
            return DontAskAgainAnswer{MsgResult::No, false};
        };
        dialog.DeleteAllButton()->click();
        QVERIFY(!asked);
        QVERIFY(env.app->m_arrExternalTools.empty());
        // Once every tool has gone, nothing is selected, so the title field is cleared and
        // disabled.
        QVERIFY(dialog.TitleEdit()->text().isEmpty());
        QVERIFY(!dialog.TitleEdit()->isEnabled());
    }

    // Each keystroke in a field updates the selected tool at once. The second tool is index 1 in
    // the application's array and row 1 in the list, whose columns are title, command, arguments
    // and hot key.
    void editsApplyAtOnceAndShowInTheToolsMenu() {
        Environment env;
        AddTools(*env.app, {"first"});
        CExternalToolDlg dialog(*env.app);
        dialog.AddButton()->click();
        dialog.TitleEdit()->selectAll();
        QTest::keyClicks(dialog.TitleEdit(), QStringLiteral("Notepad"));
        QTest::keyClicks(dialog.CommandEdit(), QStringLiteral("/usr/bin/editor"));
        QTest::keyClicks(dialog.ArgumentsEdit(), QStringLiteral("-n file.txt"));
        const CExternalTool& tool = *env.app->m_arrExternalTools[1];
        QCOMPARE(tool.m_strTitle, std::string("Notepad"));
        QCOMPARE(tool.m_strCommand, std::string("/usr/bin/editor"));
        QCOMPARE(tool.m_strArguments, std::string("-n file.txt"));
        QCOMPARE(dialog.List()->topLevelItem(1)->text(0), QStringLiteral("Notepad"));
        QCOMPARE(dialog.List()->topLevelItem(1)->text(1), QStringLiteral("/usr/bin/editor"));
        QCOMPARE(dialog.List()->topLevelItem(1)->text(2), QStringLiteral("-n file.txt"));

        QTest::keyClick(dialog.HotKeyEdit(), Qt::Key_B, Qt::ControlModifier);
        // Ctrl+B is stored as virtual key 66, the code of 'B', with modifiers 2. In the mapping
        // table Shift is 1, Ctrl 2 and Alt 4, and combinations add up, so Ctrl+Alt gives 6.
        QCOMPARE(tool.m_wVirtualKey, uint16_t(66));
        QCOMPARE(tool.m_wModifiers, uint16_t(2));
        QCOMPARE(tool.m_strHotKeyText, std::string("Ctrl+B"));
        QCOMPARE(dialog.List()->topLevelItem(1)->text(3), QStringLiteral("Ctrl+B"));

        // The menu is rebuilt from the list while the dialog stays open.
        QMenu menu;
        // Stands in for the menu's first fixed entry with command id 32771. Rebuilding keeps it,
        // adds a separator, and numbers the tools from 32772 upward in list order.
        menu.addAction(QStringLiteral("&External Tools..."))->setData(32771);
        std::vector<int> launched;
        const auto launch = [&](int index) { launched.push_back(index); };
        UpdateToolsMenu(&menu, env.app->m_arrExternalTools, launch);
        UpdateToolsMenu(&menu, env.app->m_arrExternalTools, launch);  // replaces, never adds
        QCOMPARE(MenuRows(menu),
                 (QList<MenuRow>{{QStringLiteral("&External Tools..."), 32771},
                                 {QString(), -1},
                                 {QStringLiteral("first"), 32772},
                                 {QStringLiteral("Notepad\t        Ctrl+B"), 32773}}));
        // Action 3 is the second tool, after the fixed entry, the separator and "first", so the
        // launch callback gets index 1.
        menu.actions().at(3)->trigger();
        QCOMPARE(launched, std::vector<int>{1});

        // Typing appends to the title's current text, giving "Notepad++". A rebuild shows the new
        // title with the same hot-key text.
        QTest::keyClicks(dialog.TitleEdit(), QStringLiteral("++"));
        UpdateToolsMenu(&menu, env.app->m_arrExternalTools, launch);
        QCOMPARE(menu.actions().at(3)->text(), QStringLiteral("Notepad++\t        Ctrl+B"));

        env.app->m_arrExternalTools.clear();
        // With no tools, the rebuild leaves only the fixed entry and no separator.
        UpdateToolsMenu(&menu, env.app->m_arrExternalTools, launch);
        QCOMPARE(MenuRows(menu), (QList<MenuRow>{{QStringLiteral("&External Tools..."), 32771}}));
    }

    // A second combination replaces the first, so the field holds a single sequence. Alt+Shift+F5
    // is stored as 0x74 with the Alt and Shift flags. Any combination with Meta cannot be stored,
    // so it clears both the field and the tool's hot key.
    void hotKeyControlKeepsOneCombination() {
        Environment env;
        AddTools(*env.app, {"a"});
        CExternalToolDlg dialog(*env.app);
        const CExternalTool& tool = *env.app->m_arrExternalTools[0];
        QTest::keyClick(dialog.HotKeyEdit(), Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(dialog.HotKeyEdit(), Qt::Key_F5, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(dialog.HotKeyEdit()->keySequence().count(), 1);
        QCOMPARE(tool.m_wVirtualKey, uint16_t(0x74));
        QCOMPARE(tool.m_wModifiers, uint16_t(kHotKeyAlt | kHotKeyShift));
        QCOMPARE(tool.m_strHotKeyText, std::string("Alt+Shift+F5"));
        // A combination with the Meta key cannot be kept: the hot key goes.
        QTest::keyClick(dialog.HotKeyEdit(), Qt::Key_B, Qt::MetaModifier);
        QVERIFY(dialog.HotKeyEdit()->keySequence().isEmpty());
        QCOMPARE(tool.m_wVirtualKey, uint16_t(0));
        QCOMPARE(tool.m_strHotKeyText, std::string());
    }

    // Tool 1 holds Ctrl+F1, which the field shows. Tool 0 holds 0xE2, a code with no Qt key, so
    // its field is empty. Editing tool 0's title must not overwrite that stored key or its text
    // just because the field is empty.
    void aStoredHotKeyIsShownAndSurvivesOtherEdits() {
        Environment env;
        AddTools(*env.app, {"a", "b"});
        env.app->m_arrExternalTools[1]->m_wVirtualKey = 0x70;  // F1
        env.app->m_arrExternalTools[1]->m_wModifiers = kHotKeyCtrl;
        env.app->m_arrExternalTools[1]->m_strHotKeyText = "Ctrl + F1";
        env.app->m_arrExternalTools[0]->m_wVirtualKey = 0xE2;  // no key of this keyboard
        env.app->m_arrExternalTools[0]->m_strHotKeyText = "OEM 102";
        Settings::ExternalToolSelectedRow.Write(env.app->SettingsStore(), 1);
        CExternalToolDlg dialog(*env.app);
        QCOMPARE(dialog.HotKeyEdit()->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_F1));
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
        QVERIFY(dialog.HotKeyEdit()->keySequence().isEmpty());
        QTest::keyClicks(dialog.TitleEdit(), QStringLiteral("x"));
        QCOMPARE(env.app->m_arrExternalTools[0]->m_strTitle, std::string("ax"));
        QCOMPARE(env.app->m_arrExternalTools[0]->m_wVirtualKey, uint16_t(0xE2));
        QCOMPARE(env.app->m_arrExternalTools[0]->m_strHotKeyText, std::string("OEM 102"));
    }

    // Each row is a Qt key combination, the virtual key and modifier flags it must map to, and
    // whether mapping back gives the same combination. Rows marked false have several Qt forms for
    // one virtual key, such as keypad Enter and Return both mapping to 0x0D.
    void hotKeysMapToVirtualKeys_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<int>("vk");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("roundTrip");
        QTest::newRow("Ctrl+B") << (Qt::CTRL | Qt::Key_B) << 66 << 2 << true;
        QTest::newRow("digit") << QKeyCombination(Qt::Key_7) << 0x37 << 0 << true;
        QTest::newRow("Shift+F1") << (Qt::SHIFT | Qt::Key_F1) << 0x70 << 1 << true;
        QTest::newRow("F24") << QKeyCombination(Qt::Key_F24) << 0x87 << 0 << true;
        QTest::newRow("Ctrl+Alt+Delete")
            << (Qt::CTRL | Qt::ALT | Qt::Key_Delete) << 0x2E << 6 << true;
        QTest::newRow("Enter") << QKeyCombination(Qt::Key_Return) << 0x0D << 0 << true;
        QTest::newRow("keypad Enter") << (Qt::KeypadModifier | Qt::Key_Enter) << 0x0D << 0 << false;
        QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape) << 0x1B << 0 << true;
        QTest::newRow("Space") << QKeyCombination(Qt::Key_Space) << 0x20 << 0 << true;
        QTest::newRow("Page Down") << QKeyCombination(Qt::Key_PageDown) << 0x22 << 0 << true;
        QTest::newRow("arrow") << (Qt::ALT | Qt::Key_Left) << 0x25 << 4 << true;
        QTest::newRow("keypad 5") << (Qt::KeypadModifier | Qt::Key_5) << 0x65 << 0 << true;
        QTest::newRow("keypad plus") << (Qt::KeypadModifier | Qt::Key_Plus) << 0x6B << 0 << true;
        // Qt delivers Shift+Tab as Backtab and Shift+1 as '!', yet both are stored as the plain
        // key with Shift: 0x09 and 0x31 with flag 1.
        QTest::newRow("Shift+Tab") << (Qt::SHIFT | Qt::Key_Backtab) << 0x09 << 1 << false;
        QTest::newRow("Shift+1 as typed") << (Qt::SHIFT | Qt::Key_Exclam) << 0x31 << 1 << false;
        QTest::newRow("comma") << (Qt::CTRL | Qt::Key_Comma) << 0xBC << 2 << true;
        // Meta cannot be stored, and VolumeUp has no virtual key here, so both map to 0.
        QTest::newRow("Meta") << (Qt::META | Qt::Key_B) << 0 << 0 << false;
        QTest::newRow("no code") << QKeyCombination(Qt::Key_VolumeUp) << 0 << 0 << false;
    }
    void hotKeysMapToVirtualKeys() {
        QFETCH(QKeyCombination, key);
        QFETCH(int, vk);
        QFETCH(int, flags);
        QFETCH(bool, roundTrip);
        const HotKey hotKey = HotKeyFromQt(key);
        QCOMPARE(int(hotKey.virtualKey), vk);
        // When no virtual key is found, the modifiers must also be 0, whatever the row's flags
        // column says.
        QCOMPARE(int(hotKey.modifiers), vk ? flags : 0);
        if (roundTrip) {
            QCOMPARE(KeySequenceFromHotKey(hotKey.virtualKey, hotKey.modifiers), QKeySequence(key));
        } else if (vk != 0) {
            // Shown as the key it is stored as.
            const QKeySequence shown = KeySequenceFromHotKey(hotKey.virtualKey, hotKey.modifiers);
            // For rows that do not map back exactly, going from stored key to shown sequence and
            // back must still give the same stored hot key, so a key survives when it is shown and
            // stored again.
            QCOMPARE(HotKeyFromQt(shown[0]), hotKey);
        }
    }

    // Tools 0, 1 and 2 hold Ctrl+Shift+B, Ctrl+B and plain F1. A key press matches only a tool
    // whose modifiers are exactly the same: any extra or missing modifier, Meta included, gives
    // -1.
    void keyPressFindsTheToolWithExactlyItsModifiers() {
        CExternalToolArray tools;
        for (auto [vk, flags] :
             {std::pair<int, int>{66, kHotKeyCtrl | kHotKeyShift}, {66, kHotKeyCtrl}, {0x70, 0}}) {
            auto tool = std::make_unique<CExternalTool>();
            tool->m_wVirtualKey = uint16_t(vk);
            tool->m_wModifiers = uint16_t(flags);
            tools.push_back(std::move(tool));
        }
        const auto find = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            const QKeyEvent event(QEvent::KeyPress, key, modifiers);
            return FindHotKeyToolForKey(tools, event);
        };
        QCOMPARE(find(Qt::Key_B, Qt::ControlModifier), 1);
        QCOMPARE(find(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier), 0);
        QCOMPARE(find(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier), -1);
        QCOMPARE(find(Qt::Key_B, Qt::NoModifier), -1);
        QCOMPARE(find(Qt::Key_B, Qt::ControlModifier | Qt::MetaModifier), -1);
        QCOMPARE(find(Qt::Key_F1, Qt::NoModifier), 2);
        QCOMPARE(find(Qt::Key_F1, Qt::ShiftModifier), -1);

        // With the first tool removed, the indexes shift down and nothing holds Ctrl+Shift+B any
        // more.
        tools.erase(tools.begin());
        QCOMPARE(find(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier), -1);
    }

    // The dialog opens on the stored row and fills the fields from that tool. Closing it stores
    // the row selected at that moment. A stored row past the end of the list, 7 for three tools,
    // selects nothing.
    void selectedRowIsRestoredAndStored() {
        Environment env;
        AddTools(*env.app, {"a", "b", "c"});
        Settings::ExternalToolSelectedRow.Write(env.app->SettingsStore(), 1);
        {
            CExternalToolDlg dialog(*env.app);
            QCOMPARE(SelectedRow(dialog), 1);
            QCOMPARE(dialog.TitleEdit()->text(), QStringLiteral("b"));
            QCOMPARE(dialog.CommandEdit()->text(), QStringLiteral("/bin/b"));
            dialog.List()->setCurrentItem(dialog.List()->topLevelItem(2));
            QCOMPARE(dialog.TitleEdit()->text(), QStringLiteral("c"));
            dialog.CloseButton()->click();
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(Settings::ExternalToolSelectedRow.Read(env.app->SettingsStore()), 2);
        // A stored row beyond the list selects nothing.
        Settings::ExternalToolSelectedRow.Write(env.app->SettingsStore(), 7);
        CExternalToolDlg dialog(*env.app);
        QCOMPARE(SelectedRow(dialog), -1);
        QVERIFY(!dialog.DeleteButton()->isEnabled());
    }

    // However the dialog is closed, the list is on disk at once: a program that never reaches
    // its normal exit keeps every tool.
    void closingWritesTheToolsFileAtOnce_data() {
        // Three ways of closing: the Close button, the Escape key, and closing the window
        // directly.
        QTest::addColumn<QString>("how");
        QTest::newRow("Close") << QStringLiteral("Close");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("window") << QStringLiteral("window");
    }
    // The tools file must not exist while the dialog is open and must hold both tools once it has
    // closed. So the write comes from closing the dialog, whichever way it happens, not from the
    // program's exit.
    void closingWritesTheToolsFileAtOnce() {
        QFETCH(QString, how);
        Environment env;
        AddTools(*env.app, {"a"});
        const std::string file = env.app->GetExternalToolsFile();
        {
            CExternalToolDlg dialog(*env.app);
            dialog.AddButton()->click();
            dialog.TitleEdit()->setText(QStringLiteral("Editor"));
            QVERIFY(guitest::ShowAndSettle(dialog));
            QVERIFY(!QFile::exists(QString::fromStdString(file)));
            if (how == QStringLiteral("Close")) {
                dialog.CloseButton()->click();
            } else if (how == QStringLiteral("Escape")) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                dialog.close();
            }
            QVERIFY(!dialog.isVisible());
        }
        CExternalToolArray saved;
        QVERIFY(LoadExternalTools(file, saved));
        QCOMPARE(saved.size(), size_t(2));
        QCOMPARE(saved[0]->m_strTitle, std::string("a"));
        QCOMPARE(saved[1]->m_strTitle, std::string("Editor"));
        QVERIFY(env.messages.empty());
    }

    // A named pipe stands where the tools file goes. The start must report it as no regular file
    // and load no tools, and a later save must refuse it too, leaving the pipe in place.
    void aToolsFileThatIsNoFileIsRefusedAndKept() {
        Environment env;
        const std::string file = env.home + "ExternalTools.ini";
        QVERIFY(testutil::MakeFifo(file));
        // Reading a pipe would wait for a writer: the start must not hang on it.
        QVERIFY(env.Start());
        QCOMPARE(env.messages, std::vector<std::string>{"Can't load file " + file +
                                                        "\nIt is not a regular file."});
        QCOMPARE(env.captions, std::vector<std::string>{"Error"});
        QVERIFY(env.app->m_arrExternalTools.empty());

        env.messages.clear();
        env.modals.Expect<CExternalToolDlg>([](CExternalToolDlg& tools) {
            tools.AddButton()->click();
            tools.CloseButton()->click();
        });
        env.Frame()->RunCommand(kCmdExternalTools);
        QCOMPARE(env.messages, std::vector<std::string>{"Can't save file " + file +
                                                        "\nIt is not a regular file."});
        // PathInfo returns 0 on success; the path must still be a pipe, proving the refused save
        // neither replaced nor wrote to it.
        platform::FileInfo info;
        QCOMPARE(platform::PathInfo(file, info), 0);
        QVERIFY(info.type == platform::FileType::Pipe);
        QVERIFY(env.modals.AllAnswered());
    }

    // The chosen program is given owner read, write and execute rights so it can be picked as a
    // command. The choice must reach the field, the tool's command and the list's command column.
    void browseChoosesTheCommand() {
        Environment env;
        AddTools(*env.app, {"a"});
        const QString program = QString::fromStdString(env.Path("tool.sh"));
        testutil::WriteFile(program.toStdString(), "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CExternalToolDlg dialog(*env.app);
        env.modals.Expect<QFileDialog>([&](QFileDialog& files) {
            QCOMPARE(files.windowTitle(), QStringLiteral("Open file"));
            QVERIFY(files.nameFilters().contains(QStringLiteral("All Exetables (*.exe)")));
            QVERIFY(files.nameFilters().contains(QStringLiteral("All files (*)")));
            guitest::ChooseFile(files, program);
        });
        dialog.BrowseButton()->click();
        QCOMPARE(dialog.CommandEdit()->text(), program);
        QCOMPARE(env.app->m_arrExternalTools[0]->m_strCommand, program.toStdString());
        QCOMPARE(dialog.List()->topLevelItem(0)->text(1), program);
    }

    // ---- Error report, About, splash ---------------------------------------------------------

    void errorReportShowsTheReportOrNoFile() {
        // The temporary folder points at a folder of the test's own, so the report is looked for
        // as ".err" there. With no such file the dialog shows "No file".
        QTemporaryDir dir;
        TempFolderOverride temp(dir.path());
        QCOMPARE(QString::fromStdString(GetErrorReportFileName()),
                 dir.path() + QStringLiteral("/.err"));
        {
            CErrorReaderDlg dialog;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Error report dialog"));
            QCOMPARE(dialog.Text()->toPlainText(), QStringLiteral("No file"));
            QVERIFY(dialog.Text()->isReadOnly());
        }
        testutil::WriteFile(GetErrorReportFileName(), "first\r\nsecond\nthird");
        CErrorReaderDlg dialog;
        // Both CRLF and LF end lines, and the last line gains a newline. That final newline leaves
        // an empty last block, so three lines make four blocks.
        QCOMPARE(dialog.Text()->toPlainText(), QStringLiteral("first\nsecond\nthird\n"));
        QCOMPARE(dialog.Text()->document()->blockCount(), 4);  // the last line ends too
        QCOMPARE(dialog.CloseButton()->toolTip(), QStringLiteral("Close this dialog"));
    }

    // The line of stars is replaced by VersionLine, and the '\r' before "Press Esc" is dropped:
    // "\tName\n***\n\n\rPress Esc" becomes "\tName\n", the version line, "\n\nPress Esc".
    void aboutShowsTheVersionInPlaceOfTheStars() {
        const QString version = QStringLiteral("Version " VAZERADAV_VERSION " (built ");
        const std::string text = AboutTextWithVersion("\tName\n***\n\n\rPress Esc");
        QCOMPARE(QString::fromStdString(text), QStringLiteral("\tName\n") +
                                                   QString::fromStdString(VersionLine()) +
                                                   QStringLiteral("\n\nPress Esc"));
        QVERIFY(QString::fromStdString(VersionLine()).startsWith(version));

        Environment env;
        // The real about text must start with the program's name and the version line, hold no
        // stars, and close on Escape.
        CAboutDlg dialog(env.app->m_strAboutText);
        const QString shown = dialog.Text()->toPlainText();
        QVERIFY(shown.startsWith(QStringLiteral("\tVazeradav\n") + version));
        QVERIFY(!shown.contains(QStringLiteral("***")));
        QVERIFY(shown.endsWith(QStringLiteral("Press Esc to close this dialog")));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    // ShowSplash called twice still leaves one splash. The splash is found as a visible about
    // dialog among the top-level widgets; it is frameless and has no close button. Calling
    // CloseSplash a second time, with no splash left, changes nothing.
    void splashComesAndGoes() {
        Environment env;
        QVERIFY(!IsSplashShown());
        ShowSplash();
        ShowSplash();  // the second call changes nothing
        QVERIFY(IsSplashShown());
        const auto splashes = QApplication::topLevelWidgets();
        const auto it = std::find_if(splashes.begin(), splashes.end(), [](QWidget* w) {
            return qobject_cast<CAboutDlg*>(w) && w->isVisible();
        });
        QVERIFY(it != splashes.end());
        QVERIFY((*it)->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(static_cast<CAboutDlg*>(*it)->CloseButton() == nullptr);
        CloseSplash();
        QVERIFY(!IsSplashShown());
        CloseSplash();
    }

    // ---- Tip of the day, fixed dialogs -------------------------------------------------------

    void tipOfTheDayStartsAtTheTipAfterTheLastOne() {
        // Each showing starts at the tip after the last one shown. The first command shows 0, the
        // second shows 1 and Next moves to 2, and the third starts at 3. Rejecting the dialog
        // still counts its tip as shown.
        const QStringList tips = CTipDlg::Tips();
        QVERIFY(tips.size() >= 3);
        Environment env;
        QVERIFY(env.Start());
        QList<int> shown;
        const auto look = [&](CTipDlg& tip) {
            shown << tip.CurrentTip();
            QCOMPARE(tip.TipText(), tips.at(tip.CurrentTip()));
            tip.reject();
        };
        env.modals.Expect<CTipDlg>(look);
        env.Frame()->RunCommand(kCmdTipOfDay);
        env.modals.Expect<CTipDlg>([&](CTipDlg& tip) {
            shown << tip.CurrentTip();
            tip.findChild<QPushButton*>(QStringLiteral("next"))->click();
            shown << tip.CurrentTip();
            tip.reject();
        });
        env.Frame()->RunCommand(kCmdTipOfDay);
        env.modals.Expect<CTipDlg>(look);
        env.Frame()->RunCommand(kCmdTipOfDay);
        QCOMPARE(shown, (QList<int>{0, 1, 2, 3}));

        // The last tip is followed by the first; a stored index beyond the list goes round.
        ISettingsStore& store = env.app->SettingsStore();
        // A last-shown index at the end wraps to the first tip. An index past the end goes round:
        // with 10 tips a stored 11 gives tip 2. A stored INT_MAX also gives tip 0.
        Settings::TipLastShown.Write(store, static_cast<int>(tips.size()) - 1);
        QCOMPARE(CTipDlg(store).CurrentTip(), 0);
        Settings::TipLastShown.Write(store, static_cast<int>(tips.size()) + 1);
        QCOMPARE(CTipDlg(store).CurrentTip(), 2);
        Settings::TipLastShown.Write(store, INT_MAX);
        QCOMPARE(CTipDlg(store).CurrentTip(), 0);
    }

    // A dialog whose size cannot change offers no maximise or minimise button, only closing.
    void dialogsThatCannotBeResizedOfferNoMaximise() {
        // The first three dialogs must have a fixed size. The rest are checked only if their size
        // turns out fixed. Any fixed dialog must keep its title and close button and lose maximise
        // and minimise.
        Environment env;
        const QString file = QString::fromStdString(env.Path("in.txt"));
        testutil::WriteFile(file.toStdString(), "a\r\n");
        CFilterSettings filter;
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.push_back(std::make_unique<CTraceNoteDlg>());
        dialogs.push_back(
            std::make_unique<CDlgSplitPartsInput>(QStringLiteral("Enter symbols"), QString()));
        dialogs.push_back(std::make_unique<CStatDlg>(filter));
        // Marks where the dialogs that must be fixed end; every dialog after this count may be
        // resizable.
        const size_t fixedOnes = dialogs.size();
        dialogs.push_back(std::make_unique<CTipDlg>(env.app->SettingsStore()));
        dialogs.push_back(std::make_unique<CAboutDlg>(env.app->m_strAboutText));
        dialogs.push_back(std::make_unique<CErrorReaderDlg>());
        dialogs.push_back(std::make_unique<CSettingsDialog>(*env.app));
        dialogs.push_back(std::make_unique<CExternalToolDlg>(*env.app));
        dialogs.push_back(std::make_unique<CFilePropertiesDialog>(file));
        dialogs.push_back(std::make_unique<CStatiscticDlg>(file));
        dialogs.push_back(std::make_unique<CProgressDialog>());
        for (size_t i = 0; i < dialogs.size(); ++i) {
            QDialog& dialog = *dialogs[i];
            const QByteArray name = dialog.metaObject()->className();
            QVERIFY2(guitest::ShowAndSettle(dialog), name.constData());
            // Qt fixes a dialog's size by making its minimum and maximum equal, so equal sizes are
            // taken to mean fixed.
            const bool fixed = dialog.minimumSize() == dialog.maximumSize();
            QVERIFY2(fixed || i >= fixedOnes, name.constData());
            if (fixed) {
                const Qt::WindowFlags flags = dialog.windowFlags();
                QVERIFY2(flags.testFlag(Qt::CustomizeWindowHint), name.constData());
                QVERIFY2(!flags.testFlag(Qt::WindowMaximizeButtonHint), name.constData());
                QVERIFY2(!flags.testFlag(Qt::WindowMinimizeButtonHint), name.constData());
                QVERIFY2(flags.testFlag(Qt::WindowCloseButtonHint), name.constData());
                QVERIFY2(flags.testFlag(Qt::WindowTitleHint), name.constData());
            }
            // Each dialog is hidden after its check, so the next one is the only one being shown
            // and settled.
            dialog.hide();
        }
    }

    // ---- The main window's side ---------------------------------------------------------------

    void mainWindowOpensTheDialogsAndStartsToolsByHotKey() {
        // The launcher is set before Start, so tool launches go to the recorder. The tools are
        // added after Start, and the test expects the hot keys and the tools menu to see them.
        RecordingLauncher launcher;
        Environment env;
        env.app->SetLauncher(&launcher);
        QVERIFY(env.Start());
        AddTools(*env.app, {"a", "b"});
        env.app->m_arrExternalTools[1]->m_wVirtualKey = 66;
        env.app->m_arrExternalTools[1]->m_wModifiers = kHotKeyCtrl;
        QList<int> restarted;
        // Connects the main window's commands to the dialogs; restarts are recorded as in the
        // Options test.
        InstallDialogCommands(*env.Frame(), *env.app, [&](int minutes) { restarted << minutes; });

        bool aboutShown = false;
        env.modals.Expect<CAboutDlg>([&](CAboutDlg& about) {
            aboutShown = true;
            about.reject();
        });
        env.Frame()->Action(kCmdAbout)->trigger();
        QVERIFY(aboutShown);

        env.modals.Expect<CExternalToolDlg>([](CExternalToolDlg& tools) {
            QCOMPARE(tools.List()->topLevelItemCount(), 2);
            tools.reject();
        });
        env.Frame()->Action(kCmdExternalTools)->trigger();

        // Emitting aboutToShow makes the menu rebuild itself from the current tools: the fixed
        // entry, a separator, "a" and "b" make four actions, and action 2 launches "a".
        emit env.Frame()->ToolsMenu()->aboutToShow();
        const QList<QAction*> items = env.Frame()->ToolsMenu()->actions();
        QCOMPARE(items.size(), 4);
        items.at(2)->trigger();
        QCOMPARE(launcher.commands, std::vector<std::string>{"/bin/a"});

        QWidget* focus = env.View();
        // Ctrl+Shift+B is not tool b's exact combination, so nothing is launched. Plain Ctrl+B
        // then launches "/bin/b".
        QTest::keyClick(focus, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(launcher.commands.size(), size_t(1));
        QTest::keyClick(focus, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(launcher.commands, (std::vector<std::string>{"/bin/a", "/bin/b"}));
    }
};

// Makes the application object that the widgets need and runs every private slot as a test. The
// moc include supplies the code Q_OBJECT needs for a class defined in a .cpp file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
