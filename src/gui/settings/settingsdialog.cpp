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
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/app/basedapp.h"
#include "base/app/programfolder.h"
#include "base/run/runbudget.h"
#include "base/runner/runner.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "gui/common/icons.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtlauncher.h"
#include "gui/common/qtports.h"

namespace {

// Fills a combo with encodings and selects `current`; an encoding that is not offered (one
// named in the settings file by hand) is added, so that OK keeps it.
void FillEncodings(QComboBox* combo, const std::vector<std::string>& names,
                   const std::string& current) {
    for (const std::string& name : names) {
        combo->addItem(ToQt(name), ToQt(name));
    }
    int index = combo->findData(ToQt(current));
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
    ExecModal(box);
    return box.standardButton(box.clickedButton());
}

constexpr int kMiBShift = 20;

}  // namespace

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
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State CSaveTimeSpinBox::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

int CSaveTimeSpinBox::valueFromText(const QString& text) const {
    return ParseSaveTime(text);
}

CSettingPageGeneral::CSettingPageGeneral(CBasedApp& app, QWidget* parent)
    : QWidget(parent),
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
      m_lineEnds(new QComboBox(this)),
      m_sortLocale(new QLineEdit(this)) {
    setObjectName(QStringLiteral("CSettingPageGeneral"));
    const ISettingsStore& store = app.SettingsStore();
    m_bShowTips = Settings::TipStartUp.Read(store) == 0;
    m_bKeepLog = Settings::EnableLog.Read(store);
    m_bAutoSave = Settings::AutoSaveEnable.Read(store);
    const TextReadOptions textOptions = ReadTextReadOptions(store);
    m_strTextEncoding = textOptions.encoding;
    m_strLegacyCodePage = textOptions.fallback;

    m_showTips->setObjectName(QStringLiteral("showTips"));
    m_keepLog->setObjectName(QStringLiteral("keepLog"));
    m_autoSave->setObjectName(QStringLiteral("autoSave"));
    m_period->setObjectName(QStringLiteral("period"));
    m_period->setValue(Settings::SaveTime.Read(store));
    m_period->setMinimumWidth(m_period->fontMetrics().horizontalAdvance(QStringLiteral("000000")) +
                              40);

    auto* saveEvery = new QLabel(QStringLiteral("Save every"), this);
    saveEvery->setBuddy(m_period);
    auto* minutes = new QLabel(QStringLiteral("minutes"), this);
    auto* periodRow = new QHBoxLayout;
    periodRow->addSpacing(24);
    periodRow->addWidget(saveEvery);
    periodRow->addWidget(m_period);
    periodRow->addWidget(minutes);
    periodRow->addStretch(1);

    m_textEncoding->setObjectName(QStringLiteral("textEncoding"));
    m_textEncoding->addItem(QStringLiteral("Automatic"), QString());
    FillEncodings(m_textEncoding, OfferedEncodings(), m_strTextEncoding);
    m_legacyCodePage->setObjectName(QStringLiteral("legacyCodePage"));
    std::vector<std::string> legacy;
    for (const std::string& name : OfferedEncodings()) {
        if (IsLegacyEncoding(name)) {
            legacy.push_back(name);
        }
    }
    FillEncodings(m_legacyCodePage, legacy, m_strLegacyCodePage);
    auto* encodingForm = new QFormLayout;
    encodingForm->setContentsMargins(0, 0, 0, 0);
    // The folder grows with the dialog; the lists and the spin keep their size.
    encodingForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    encodingForm->addRow(QStringLiteral("Text encoding:"), m_textEncoding);
    encodingForm->addRow(QStringLiteral("Legacy code page:"), m_legacyCodePage);

    // The spin counts whole MB up to the machine's memory, or further when the settings already
    // say more (they may come from a larger machine): OK must not change a value unasked.
    const int storedMemory = std::max(Settings::RunMemoryMB.Read(store), 0);
    const uint64_t physicalMB = PhysicalMemoryBytes() >> kMiBShift;
    const int topMemory =
        physicalMB == 0 ? INT_MAX : static_cast<int>(std::min<uint64_t>(physicalMB, INT_MAX));
    m_runMemory->setObjectName(QStringLiteral("runMemory"));
    m_runMemory->setRange(0, std::max(topMemory, storedMemory));
    m_runMemory->setSingleStep(64);
    m_runMemory->setSuffix(QStringLiteral(" MB"));
    m_runMemory->setSpecialValueText(
        QStringLiteral("Automatic (%1 MB)").arg(CRunBudget{}.Memory() >> kMiBShift));
    m_runMemory->setValue(storedMemory);
    m_tempFolder->setObjectName(QStringLiteral("tempFolder"));
    m_tempFolder->setPlaceholderText(ToQt(app.GetTempFolder()));
    m_tempFolder->setText(ToQt(Settings::TempFolder.Read(store)));
    // Wide enough to show where the files go by default, unless that is a very long way.
    const QFontMetrics metrics = m_tempFolder->fontMetrics();
    m_tempFolder->setMinimumWidth(
        std::min(metrics.horizontalAdvance(m_tempFolder->placeholderText()) + 2 * metrics.height(),
                 metrics.averageCharWidth() * 64));
    m_tempFolderBrowse->setObjectName(QStringLiteral("tempFolderBrowse"));
    m_tempFolderBrowse->setToolTip(QStringLiteral("Choose the folder for temporary files"));
    m_tempFolderBrowse->setAutoDefault(false);
    auto* tempFolderRow = new QHBoxLayout;
    tempFolderRow->addWidget(m_tempFolder, 1);
    tempFolderRow->addWidget(m_tempFolderBrowse);
    encodingForm->addRow(QStringLiteral("Memory for one run:"), m_runMemory);
    encodingForm->addRow(QStringLiteral("Folder for temporary files:"), tempFolderRow);
    m_lineEnds->setObjectName(QStringLiteral("lineEnds"));
    m_lineEnds->addItems({QStringLiteral("Operation's own"), QStringLiteral("Source"),
                          QStringLiteral("CR LF"), QStringLiteral("LF")});
    m_lineEnds->setCurrentIndex(static_cast<int>(ReadLineEndChoice(store)));
    encodingForm->addRow(QStringLiteral("Line ends of targets:"), m_lineEnds);
    m_sortLocale->setObjectName(QStringLiteral("sortLocale"));
    m_sortLocale->setPlaceholderText(QStringLiteral("System (%1)").arg(QLocale::system().name()));
    m_sortLocale->setToolTip(QStringLiteral(
        "The language whose order \"Sort By Locale\" follows: de, sv_SE, en_US ..."));
    m_sortLocale->setText(ToQt(Settings::SortLocale.Read(store)));
    encodingForm->addRow(QStringLiteral("Sort locale:"), m_sortLocale);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_showTips);
    layout->addWidget(m_keepLog);
    layout->addSpacing(6);
    layout->addWidget(m_autoSave);
    layout->addLayout(periodRow);
    layout->addSpacing(6);
    layout->addLayout(encodingForm);
    layout->addStretch(1);

    m_showTips->setChecked(m_bShowTips);
    m_keepLog->setChecked(m_bKeepLog);
    m_autoSave->setChecked(m_bAutoSave);
    UpdatePeriodEnabling();
    UpdateCodePageEnabling();
    connect(m_autoSave, &QCheckBox::clicked, this, [this] {
        UpdateData();
        UpdatePeriodEnabling();
    });
    connect(m_textEncoding, &QComboBox::currentIndexChanged, this, [this] {
        UpdateData();
        UpdateCodePageEnabling();
    });
    connect(m_tempFolderBrowse, &QPushButton::clicked, this,
            &CSettingPageGeneral::OnBrowseTempFolder);
}

void CSettingPageGeneral::UpdateData() {
    m_bShowTips = m_showTips->isChecked();
    m_bKeepLog = m_keepLog->isChecked();
    m_bAutoSave = m_autoSave->isChecked();
    m_strTextEncoding = FromQt(m_textEncoding->currentData().toString());
    m_strLegacyCodePage = FromQt(m_legacyCodePage->currentData().toString());
}

void CSettingPageGeneral::UpdatePeriodEnabling() {
    m_period->setEnabled(m_bAutoSave);
}

void CSettingPageGeneral::UpdateCodePageEnabling() {
    // Only detection falls back to the code page: with an encoding fixed it is not used.
    m_legacyCodePage->setEnabled(m_strTextEncoding.empty());
}

void CSettingPageGeneral::OnBrowseTempFolder() {
    const QString current = m_tempFolder->text().trimmed();
    CQtFolderChooser chooser(this);
    const std::optional<std::string> folder = chooser.ChooseFolder(
        "Folder for temporary files", current.isEmpty() ? m_app.GetTempFolder() : FromQt(current));
    if (folder) {
        m_tempFolder->setText(QDir::toNativeSeparators(ToQt(*folder)));
    }
}

bool CSettingPageGeneral::CheckTempFolder(std::string& folder) {
    const QString typed = m_tempFolder->text().trimmed();
    folder.clear();
    if (typed.isEmpty()) {
        return true;
    }
    const QString cleaned = QDir::toNativeSeparators(QDir::cleanPath(typed));
    const std::string path = FromQt(cleaned);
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
        if (AskOrTell(this, QMessageBox::Question, QStringLiteral("Question"),
                      "The folder " + path + " does not exist.\nCreate it?",
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            m_tempFolder->setFocus();
            return false;
        }
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path), error);
        if (error) {
            return refuse("Can't create the folder " + path + "\n" + error.message());
        }
    } else if (!info.isDir()) {
        return refuse("Can't use the folder " + path + "\nIt is not a folder.");
    }
    if (!IsFolderWritable(path)) {
        const int error = errno;
        return refuse("Can't use the folder " + path + "\n" + std::strerror(error));
    }
    folder = path;
    return true;
}

bool CSettingPageGeneral::ApplySettings(const RestartAutoSaveFn& restartAutoSave) {
    UpdateData();
    std::string tempFolder;
    if (!CheckTempFolder(tempFolder)) {
        return false;
    }
    ISettingsStore& store = m_app.SettingsStore();
    Settings::TipStartUp.Write(store, m_bShowTips ? 0 : 1);
    Settings::EnableLog.Write(store, m_bKeepLog);
    g_bEnableLog = m_bKeepLog;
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
    // Switched off, the running timer stops itself at its next tick.
    if (m_bAutoSave && restartAutoSave) {
        restartAutoSave(minutes);
    }
    return true;
}

CSettingsDialog::CSettingsDialog(CBasedApp& app, RestartAutoSaveFn restartAutoSave, QWidget* parent)
    : QDialog(parent),
      m_restartAutoSave(std::move(restartAutoSave)),
      m_tabs(new QTabWidget(this)),
      m_general(new CSettingPageGeneral(app, m_tabs)),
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

    m_tabs->addTab(m_general, QStringLiteral("Common"));
    // The stored tab may name one that no longer exists.
    int tab = Settings::SettingsDialogCurrentTab.Read(app.SettingsStore());
    if (tab < 0 || tab >= m_tabs->count()) {
        tab = 0;
    }
    m_tabs->setCurrentIndex(tab);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_buttons);
    setMinimumSize(340, 220);
    m_tabs->currentWidget()->setFocus();
}

void CSettingsDialog::accept() {
    if (!m_general->ApplySettings(m_restartAutoSave)) {
        return;
    }
    QDialog::accept();
}
