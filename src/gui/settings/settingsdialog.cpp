/*
 * The Options dialog. CSettingPages is a tab widget of four pages built from the settings store,
 * and CSettingsDialog wraps it with OK and Cancel. The pages' constructor copies the check box and
 * encoding values into members first, builds the pages (which read the other settings straight
 * from the store), then fills the widgets and wires the auto save box and the encoding combo so
 * that the controls depending on them enable and disable. On OK, ApplySettings checks the temp
 * folder and, only if it is accepted, writes every setting and pushes some into parts of the
 * program already running.
 */
#include "gui/settings/settingsdialog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/app/basedapp.h"
#include "base/app/programfolder.h"
#include "base/app/runundo.h"
#include "base/run/runbudget.h"
#include "base/runner/runner.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "gui/common/icons.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtlauncher.h"
#include "gui/common/qtports.h"
#include "gui/trace/logframe.h"
#include "gui/trace/logwindowview.h"

namespace {

// Fills a combo with encodings and selects `current`; an encoding that is not offered (one
// named in the settings file by hand) is added, so that OK keeps it.
void FillEncodings(QComboBox* combo, const std::vector<std::string>& names,
                   const std::string& current) {
    // Each item shows the display name and carries the raw name as data, which findData and
    // UpdateData use.
    for (const std::string& name : names) {
        combo->addItem(ToQt(EncodingDisplayName(name)), ToQt(name));
    }
    int index = combo->findData(ToQt(current));
    // A name written into the settings by hand and not offered is appended with its raw name as
    // the label and selected, so UpdateData reads it back unchanged.
    if (index < 0) {
        combo->addItem(ToQt(current), ToQt(current));
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// A box of the options dialog, answered like every modal dialog of the program.
QMessageBox::StandardButton AskOrTell(QWidget* parent, QMessageBox::Icon icon,
                                      const QString& caption, const std::string& text,
                                      QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, ToQt(text), buttons, parent);
    // ExecModal runs the box instead of its own exec. The clicked button is mapped back to its
    // standard button value.
    ExecModal(box);
    return box.standardButton(box.clickedButton());
}

// Shifting by 20 converts bytes to MiB and back: 8,589,934,592 bytes >> 20 = 8192.
constexpr int kMiBShift = 20;

}  // namespace

// Skips leading spaces and tabs, reads digits, and stops at the first other character. "  15 min"
// gives 15, and text without leading digits gives 0. The value is clamped to kMaxSaveTime at the
// first digit that takes it past that bound.
int ParseSaveTime(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
        ++i;
    }
    int value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Beyond the largest period the timer's milliseconds would overflow.
        if (value > kMaxSaveTime) {
            return kMaxSaveTime;
        }
    }
    return value;
}

CSaveTimeSpinBox::CSaveTimeSpinBox(QWidget* parent) : QSpinBox(parent) {
    setRange(0, kMaxSaveTime);
    // An out-of-range entry snaps to the nearer bound when editing finishes.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State CSaveTimeSpinBox::validate(QString&, int&) const {
    // Any text is accepted while typing; valueFromText decides the number, so the user is never
    // blocked mid-entry.
    return QValidator::Acceptable;
}

int CSaveTimeSpinBox::valueFromText(const QString& text) const {
    return ParseSaveTime(text);
}

CSettingPages::CSettingPages(CBasedApp& app, QWidget* parent)
    : QTabWidget(parent),
      m_app(app),
      m_showTips(new QCheckBox(QStringLiteral("&Show Tips on StartUp"), this)),
      m_keepLog(new QCheckBox(QStringLiteral("Keep a log"), this)),
      m_autoSave(new QCheckBox(QStringLiteral("Auto save"), this)),
      m_period(new CSaveTimeSpinBox(this)),
      m_textEncoding(new QComboBox(this)),
      m_legacyCodePage(new QComboBox(this)),
      m_runMemory(new QSpinBox(this)),
      m_tempFolder(new QLineEdit(this)),
      m_tempFolderBrowse(
          new QPushButton(Icons::ForButton(Icons::Button::Browse), QString(), this)),
      m_undoLimit(new QSpinBox(this)),
      m_lineEnds(new QComboBox(this)),
      m_sortLocale(new QLineEdit(this)),
      m_logLimit(new QSpinBox(this)) {
    setObjectName(QStringLiteral("CSettingPages"));
    const ISettingsStore& store = app.SettingsStore();
    // TipStartUp is stored inverted: 0 means tips are shown, so 0 here checks the box.
    m_bShowTips = Settings::TipStartUp.Read(store) == 0;
    m_bKeepLog = Settings::EnableLog.Read(store);
    m_bAutoSave = Settings::AutoSaveEnable.Read(store);
    const TextReadOptions textOptions = ReadTextReadOptions(store);
    m_strTextEncoding = textOptions.encoding;
    m_strLegacyCodePage = textOptions.fallback;

    // Tab indices 0..3 follow this order, and SettingsDialogCurrentTab is checked against the
    // resulting count.
    addTab(BuildGeneralPage(), QStringLiteral("General"));
    addTab(BuildTextPage(), QStringLiteral("Text"));
    addTab(BuildRunsPage(), QStringLiteral("Runs and memory"));
    addTab(BuildLoggingPage(), QStringLiteral("Logging"));

    m_showTips->setChecked(m_bShowTips);
    m_keepLog->setChecked(m_bKeepLog);
    m_autoSave->setChecked(m_bAutoSave);
    // Both enablings read the member copies taken from the store above, since no UpdateData has
    // run yet.
    UpdatePeriodEnabling();
    UpdateCodePageEnabling();
    // clicked fires only on user action. UpdateData refreshes m_bAutoSave before the enabling
    // reads it.
    connect(m_autoSave, &QCheckBox::clicked, this, [this] {
        UpdateData();
        UpdatePeriodEnabling();
    });
    // Connected only after BuildTextPage filled the combo, so the filling itself never triggers
    // this.
    connect(m_textEncoding, &QComboBox::currentIndexChanged, this, [this] {
        UpdateData();
        UpdateCodePageEnabling();
    });
    connect(m_tempFolderBrowse, &QPushButton::clicked, this, &CSettingPages::OnBrowseTempFolder);
}

QWidget* CSettingPages::BuildGeneralPage() {
    const ISettingsStore& store = m_app.SettingsStore();
    auto* page = new QWidget(this);
    m_showTips->setObjectName(QStringLiteral("showTips"));
    m_showTips->setToolTip(QStringLiteral("Shows a tip of the day each time the program starts."));
    m_autoSave->setObjectName(QStringLiteral("autoSave"));
    m_autoSave->setToolTip(
        QStringLiteral("Saves the document on a timer, every so many minutes (below)."));
    m_period->setObjectName(QStringLiteral("period"));
    m_period->setToolTip(QStringLiteral("Minutes between two automatic saves."));
    m_period->setValue(Settings::SaveTime.Read(store));
    // The width is six digits plus 40 pixels.
    m_period->setMinimumWidth(m_period->fontMetrics().horizontalAdvance(QStringLiteral("000000")) +
                              40);

    auto* saveEvery = new QLabel(QStringLiteral("Save every"), page);
    saveEvery->setBuddy(m_period);
    auto* minutes = new QLabel(QStringLiteral("minutes"), page);
    auto* periodRow = new QHBoxLayout;
    // The indent sets the period row under the auto save check box.
    periodRow->addSpacing(24);
    periodRow->addWidget(saveEvery);
    periodRow->addWidget(m_period);
    periodRow->addWidget(minutes);
    periodRow->addStretch(1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_showTips);
    layout->addSpacing(6);
    layout->addWidget(m_autoSave);
    layout->addLayout(periodRow);
    layout->addStretch(1);
    return page;
}

QWidget* CSettingPages::BuildTextPage() {
    const ISettingsStore& store = m_app.SettingsStore();
    auto* page = new QWidget(this);
    m_textEncoding->setObjectName(QStringLiteral("textEncoding"));
    m_textEncoding->setToolTip(QStringLiteral(
        "The encoding every source file is read in. \"Automatic\" detects each file's own: "
        "its byte-order mark, UTF-16, UTF-8, or else the legacy code page below.\n"
        "Targets are written in the encoding their source was read in."));
    // "Automatic" comes first with empty data: an empty encoding name means detection, which
    // UpdateCodePageEnabling tests.
    m_textEncoding->addItem(QStringLiteral("Automatic"), QString());
    FillEncodings(m_textEncoding, OfferedEncodings(), m_strTextEncoding);
    m_legacyCodePage->setObjectName(QStringLiteral("legacyCodePage"));
    m_legacyCodePage->setToolTip(QStringLiteral(
        "The one-byte code page of files that are no Unicode, such as old Windows or DOS "
        "files; used only while the text encoding is \"Automatic\"."));
    std::vector<std::string> legacy;
    // The legacy combo offers only the offered encodings that IsLegacyEncoding accepts.
    for (const std::string& name : OfferedEncodings()) {
        if (IsLegacyEncoding(name)) {
            legacy.push_back(name);
        }
    }
    FillEncodings(m_legacyCodePage, legacy, m_strLegacyCodePage);
    m_lineEnds->setObjectName(QStringLiteral("lineEnds"));
    m_lineEnds->addItems({QStringLiteral("Operation's own"), QStringLiteral("Source"),
                          QStringLiteral("CR LF"), QStringLiteral("LF")});
    // The combo index is the LineEndChoice value, and ApplySettings casts it back, so the four
    // items must stay in the enum's order.
    m_lineEnds->setCurrentIndex(static_cast<int>(ReadLineEndChoice(store)));
    m_lineEnds->setToolTip(QStringLiteral(
        "The line ends of every target: each operation's own choice, the same as the source's, "
        "or always CR LF (Windows) or LF (Linux, macOS)."));
    m_sortLocale->setObjectName(QStringLiteral("sortLocale"));
    // An empty field shows the system locale's name, e.g. "System (de_DE)".
    m_sortLocale->setPlaceholderText(QStringLiteral("System (%1)").arg(QLocale::system().name()));
    m_sortLocale->setToolTip(QStringLiteral(
        "The language whose order \"Sort By Locale\" follows: de, sv_SE, en_US ..."));
    m_sortLocale->setText(ToQt(Settings::SortLocale.Read(store)));

    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(QStringLiteral("Text encoding:"), m_textEncoding);
    form->addRow(QStringLiteral("Legacy code page:"), m_legacyCodePage);
    form->addRow(QStringLiteral("Line ends of targets:"), m_lineEnds);
    form->addRow(QStringLiteral("Sort locale:"), m_sortLocale);
    return page;
}

QWidget* CSettingPages::BuildRunsPage() {
    const ISettingsStore& store = m_app.SettingsStore();
    auto* page = new QWidget(this);
    // The spin counts whole MB up to the machine's memory, or further when the settings already
    // say more (they may come from a larger machine): OK must not change a value unasked.
    const int storedMemory = std::max(Settings::RunMemoryMB.Read(store), 0);
    const uint64_t physicalMB = PhysicalMemoryBytes() >> kMiBShift;
    // Unknown physical memory (0) leaves the top at INT_MAX; otherwise the top is capped at
    // INT_MAX. Example: 16 GiB gives 16384, but a stored 32768 widens the range to 32768.
    const int topMemory =
        physicalMB == 0 ? INT_MAX : static_cast<int>(std::min<uint64_t>(physicalMB, INT_MAX));
    m_runMemory->setObjectName(QStringLiteral("runMemory"));
    m_runMemory->setRange(0, std::max(topMemory, storedMemory));
    m_runMemory->setSingleStep(64);
    m_runMemory->setSuffix(QStringLiteral(" MB"));
    // Shown at value 0 is the memory a default CRunBudget would take, in MB.
    m_runMemory->setSpecialValueText(
        QStringLiteral("Automatic (%1 MB)").arg(CRunBudget{}.Memory() >> kMiBShift));
    m_runMemory->setValue(storedMemory);
    m_runMemory->setToolTip(QStringLiteral(
        "The memory one run may use. A file that needs more is sorted or compared in parts on "
        "disk, in the folder for temporary files, with the same result."));
    m_tempFolder->setObjectName(QStringLiteral("tempFolder"));
    m_tempFolder->setPlaceholderText(ToQt(m_app.GetTempFolder()));
    m_tempFolder->setText(ToQt(Settings::TempFolder.Read(store)));
    m_tempFolder->setToolTip(QStringLiteral(
        "Where runs put their temporary files; empty for the program's own Temp folder. Pick a "
        "disk with room for a file as large as the source."));
    // Wide enough to show where the files go by default, unless that is a very long way.
    const QFontMetrics metrics = m_tempFolder->fontMetrics();
    // The width is the smaller of the placeholder's width plus two line heights and 64 average
    // characters.
    m_tempFolder->setMinimumWidth(
        std::min(metrics.horizontalAdvance(m_tempFolder->placeholderText()) + 2 * metrics.height(),
                 metrics.averageCharWidth() * 64));
    m_tempFolderBrowse->setObjectName(QStringLiteral("tempFolderBrowse"));
    m_tempFolderBrowse->setToolTip(QStringLiteral("Choose the folder for temporary files"));
    // Not auto-default, so it never becomes the dialog's default button and Enter goes to OK.
    m_tempFolderBrowse->setAutoDefault(false);
    auto* tempFolderRow = new QHBoxLayout;
    tempFolderRow->addWidget(m_tempFolder, 1);
    tempFolderRow->addWidget(m_tempFolderBrowse);
    m_undoLimit->setObjectName(QStringLiteral("undoLimit"));
    m_undoLimit->setRange(0, INT_MAX);
    m_undoLimit->setSingleStep(256);
    m_undoLimit->setSuffix(QStringLiteral(" MB"));
    // Value 0 is shown as "Keep nothing".
    m_undoLimit->setSpecialValueText(QStringLiteral("Keep nothing"));
    m_undoLimit->setValue(std::max(Settings::UndoLimitMB.Read(store), 0));
    m_undoLimit->setToolTip(QStringLiteral(
        "When a run replaces a file, the old file is kept in the Temp folder until the next run, "
        "so that Edit > Undo last run can put it back. A larger old file is not kept (the trace "
        "log says so) and that run cannot be undone."));

    auto* form = new QFormLayout(page);
    // The folder grows with the dialog; the spins keep their size.
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(QStringLiteral("Memory for one run:"), m_runMemory);
    form->addRow(QStringLiteral("Folder for temporary files:"), tempFolderRow);
    form->addRow(QStringLiteral("Keep old files for undo up to:"), m_undoLimit);
    return page;
}

QWidget* CSettingPages::BuildLoggingPage() {
    auto* page = new QWidget(this);
    m_keepLog->setObjectName(QStringLiteral("keepLog"));
    m_keepLog->setToolTip(QStringLiteral(
        "Records what the program does (start, runs, their summaries and failures) in the trace "
        "log window (View > Trace Log)."));
    m_logLimit->setObjectName(QStringLiteral("logLimit"));
    m_logLimit->setRange(0, INT_MAX);
    m_logLimit->setSuffix(QStringLiteral(" MB"));
    // Value 0 is shown as "No limit".
    m_logLimit->setSpecialValueText(QStringLiteral("No limit"));
    m_logLimit->setValue(std::max(Settings::TraceLogLimitMB.Read(m_app.SettingsStore()), 0));
    m_logLimit->setToolTip(QStringLiteral(
        "When the trace log's disk file (the log window's \"Disk\" switch) reaches this size, "
        "a new file is started; the one before is kept beside it."));

    auto* form = new QFormLayout(page);
    form->addRow(m_keepLog);
    form->addRow(QStringLiteral("Disk log size limit:"), m_logLimit);
    return page;
}

// Only these five copies are refreshed. The spins, folder, line ends and locale are read straight
// from their widgets in ApplySettings.
void CSettingPages::UpdateData() {
    m_bShowTips = m_showTips->isChecked();
    m_bKeepLog = m_keepLog->isChecked();
    m_bAutoSave = m_autoSave->isChecked();
    m_strTextEncoding = FromQt(m_textEncoding->currentData().toString());
    m_strLegacyCodePage = FromQt(m_legacyCodePage->currentData().toString());
}

void CSettingPages::UpdatePeriodEnabling() {
    m_period->setEnabled(m_bAutoSave);
}

void CSettingPages::UpdateCodePageEnabling() {
    // Only detection falls back to the code page: with an encoding fixed it is not used.
    m_legacyCodePage->setEnabled(m_strTextEncoding.empty());
}

void CSettingPages::OnBrowseTempFolder() {
    const QString current = m_tempFolder->text().trimmed();
    CQtFolderChooser chooser(this);
    // Starts in the typed folder, or in the program's temp folder when the box is empty. A
    // canceled choice leaves the text as it was.
    const std::optional<std::string> folder = chooser.ChooseFolder(
        "Folder for temporary files", current.isEmpty() ? m_app.GetTempFolder() : FromQt(current));
    if (folder) {
        m_tempFolder->setText(QDir::toNativeSeparators(ToQt(*folder)));
    }
}

// `folder` is cleared first, so an empty box returns true with an empty folder, which the tool tip
// calls the program's own Temp folder.
bool CSettingPages::CheckTempFolder(std::string& folder) {
    const QString typed = m_tempFolder->text().trimmed();
    folder.clear();
    if (typed.isEmpty()) {
        return true;
    }
    // For example, "C:/tmp//x/../y" becomes "C:\tmp\y" on Windows.
    const QString cleaned = QDir::toNativeSeparators(QDir::cleanPath(typed));
    const std::string path = FromQt(cleaned);
    // Each refusal shows the error, puts the focus back in the box and returns false, so
    // ApplySettings stops before writing anything.
    const auto refuse = [this](const std::string& text) {
        AskOrTell(this, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
        m_tempFolder->setFocus();
        return false;
    };
    // A relative path would depend on the folder the program happened to be started from.
    if (!QDir::isAbsolutePath(cleaned)) {
        return refuse("Can't use the folder " + path + "\nIt is not a full path.");
    }
    const QFileInfo info(cleaned);
    if (!info.exists()) {
        // Answering No, or closing the box, refuses without a further message.
        if (AskOrTell(this, QMessageBox::Question, QStringLiteral("Question"),
                      "The folder " + path + " does not exist.\nCreate it?",
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            m_tempFolder->setFocus();
            return false;
        }
        std::error_code error;
        // Missing parent folders are created too. The error_code overload reports failure here
        // instead of throwing.
        std::filesystem::create_directories(std::filesystem::path(path), error);
        if (error) {
            return refuse("Can't create the folder " + path + "\n" + error.message());
        }
    } else if (!info.isDir()) {
        return refuse("Can't use the folder " + path + "\nIt is not a folder.");
    }
    if (!IsFolderWritable(path)) {
        // errno is copied at once, before the message building that follows can change it.
        const int error = errno;
        return refuse("Can't use the folder " + path + "\n" + std::strerror(error));
    }
    // The stored path is the cleaned, native-separator form, not the typed text.
    folder = path;
    return true;
}

// UpdateData and the folder check come before any write, so a refused folder leaves every setting
// as it was. After the writes, values reach live objects: the log switch, the app's auto save
// flag, the undo limit and the log window's disk limit.
bool CSettingPages::ApplySettings(const RestartAutoSaveFn& restartAutoSave) {
    UpdateData();
    std::string tempFolder;
    if (!CheckTempFolder(tempFolder)) {
        return false;
    }
    ISettingsStore& store = m_app.SettingsStore();
    Settings::TipStartUp.Write(store, m_bShowTips ? 0 : 1);
    Settings::EnableLog.Write(store, m_bKeepLog);
    g_bEnableLog = m_bKeepLog;
    // The minutes come from the spin's text through ParseSaveTime rather than from value(), so
    // text not yet committed still counts, clamped to kMaxSaveTime.
    const int minutes = ParseSaveTime(m_period->text());
    Settings::SaveTime.Write(store, minutes);
    Settings::AutoSaveEnable.Write(store, m_bAutoSave);
    m_app.m_bAutoSaveEnable = m_bAutoSave;
    // Read again at every run and every statistics: in force from the next one.
    WriteTextReadOptions(store, {m_strTextEncoding, m_strLegacyCodePage});
    Settings::RunMemoryMB.Write(store, m_runMemory->value());
    Settings::TempFolder.Write(store, tempFolder);
    WriteLineEndChoice(store, static_cast<LineEndChoice>(m_lineEnds->currentIndex()));
    Settings::SortLocale.Write(store, FromQt(m_sortLocale->text().trimmed()));
    Settings::UndoLimitMB.Write(store, m_undoLimit->value());
    // The undo limit is read back through ReadUndoLimit, so the run undo gets the store's own
    // conversion of the value just written.
    m_app.RunUndo().SetLimit(ReadUndoLimit(store));
    Settings::TraceLogLimitMB.Write(store, m_logLimit->value());
    // There may be no log window. The value is cast before the shift so that large MB counts do
    // not overflow int: 10 MB gives 10,485,760 bytes.
    if (CLogFrame* log = LogWindow()) {
        log->View()->List().SetDiskLimit(static_cast<uint64_t>(m_logLimit->value()) << kMiBShift);
    }
    // Switched off, the running timer stops itself at its next tick.
    if (m_bAutoSave && restartAutoSave) {
        restartAutoSave(minutes);
    }
    return true;
}

CSettingsDialog::CSettingsDialog(CBasedApp& app, RestartAutoSaveFn restartAutoSave, QWidget* parent)
    : QDialog(parent),
      m_restartAutoSave(std::move(restartAutoSave)),
      m_pages(new CSettingPages(app, this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("CSettingsDialog"));
    setWindowTitle(QStringLiteral("Options"));
    setSizeGripEnabled(true);

    QPushButton* ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setIcon(Icons::ForButton(Icons::Button::Ok));
    ok->setToolTip(QStringLiteral("Set new settings"));
    QPushButton* cancel = m_buttons->button(QDialogButtonBox::Cancel);
    cancel->setIcon(Icons::ForButton(Icons::Button::Cancel));
    cancel->setToolTip(QStringLiteral("Close this dialog without change settings"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The stored page may name one that no longer exists.
    int tab = Settings::SettingsDialogCurrentTab.Read(app.SettingsStore());
    // A stored index outside 0..count-1 falls back to the first page.
    if (tab < 0 || tab >= m_pages->count()) {
        tab = 0;
    }
    m_pages->setCurrentIndex(tab);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_buttons);
    setMinimumSize(340, 220);
    m_pages->currentWidget()->setFocus();
}

void CSettingsDialog::accept() {
    // When ApplySettings refuses, the dialog stays open with the folder box focused and nothing
    // written.
    if (!m_pages->ApplySettings(m_restartAutoSave)) {
        return;
    }
    QDialog::accept();
}
