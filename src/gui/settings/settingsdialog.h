#pragma once

#include <QDialog>
#include <QSpinBox>
#include <QWidget>

#include <functional>
#include <string>

class CBasedApp;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Called on OK when auto-save is on, with the new period in minutes: the main frame restarts
// its auto-save timer with it.
using RestartAutoSaveFn = std::function<void(int minutes)>;

// The largest auto-save period the spin offers, in minutes; the timer's period in milliseconds
// still fits a 32-bit int.
inline constexpr int kMaxSaveTime = 32762;

// The period as typed: its leading decimal digits (after blanks), 0 when there are none,
// at most kMaxSaveTime.
int ParseSaveTime(const QString& text);

// The period field: a spin box that takes any text, as the period is read leniently on OK.
class CSaveTimeSpinBox final : public QSpinBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSaveTimeSpinBox)

public:
    explicit CSaveTimeSpinBox(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
};

// The page "Common": tips at start-up, the trace log, auto-save and its period, how text files
// are read, the memory and the temporary folder of a run, and the line ends of targets.
class CSettingPageGeneral final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSettingPageGeneral)

public:
    explicit CSettingPageGeneral(CBasedApp& app, QWidget* parent = nullptr);

    // Writes the page to the settings and puts logging and auto-save into force at once.
    // True when the dialog may close: false, with nothing written, when the folder for temporary
    // files cannot be used and the user was told why.
    bool ApplySettings(const RestartAutoSaveFn& restartAutoSave);

    QCheckBox* ShowTipsCheck() const { return m_showTips; }
    QCheckBox* KeepLogCheck() const { return m_keepLog; }
    QCheckBox* AutoSaveCheck() const { return m_autoSave; }
    CSaveTimeSpinBox* PeriodEdit() const { return m_period; }
    // "Automatic" first (no data), then each encoding with its ICU name as data.
    QComboBox* TextEncodingCombo() const { return m_textEncoding; }
    QComboBox* LegacyCodePageCombo() const { return m_legacyCodePage; }
    // In MB; 0 shows "Automatic (N MB)", N being half the physical memory.
    QSpinBox* RunMemorySpin() const { return m_runMemory; }
    // Empty for the program's Temp folder, which it shows as its placeholder.
    QLineEdit* TempFolderEdit() const { return m_tempFolder; }
    QPushButton* TempFolderBrowseButton() const { return m_tempFolderBrowse; }
    // "Operation's own", "Source", "CR LF", "LF", in the order of LineEndChoice.
    QComboBox* LineEndsCombo() const { return m_lineEnds; }
    // Empty for the system's locale, which it shows as its placeholder.
    QLineEdit* SortLocaleEdit() const { return m_sortLocale; }

    bool m_bShowTips;
    bool m_bKeepLog;
    bool m_bAutoSave;
    std::string m_strTextEncoding;  // empty for "Automatic"
    std::string m_strLegacyCodePage;

private:
    void UpdateData();
    void UpdatePeriodEnabling();
    void UpdateCodePageEnabling();
    void OnBrowseTempFolder();
    // Whether the typed folder for temporary files can be used; one that does not exist is
    // created when the user agrees. `folder` gets it cleaned, empty for the program's own.
    bool CheckTempFolder(std::string& folder);

    CBasedApp& m_app;
    QCheckBox* m_showTips;
    QCheckBox* m_keepLog;
    QCheckBox* m_autoSave;
    CSaveTimeSpinBox* m_period;
    QComboBox* m_textEncoding;
    QComboBox* m_legacyCodePage;
    QSpinBox* m_runMemory;
    QLineEdit* m_tempFolder;
    QPushButton* m_tempFolderBrowse;
    QComboBox* m_lineEnds;
    QLineEdit* m_sortLocale;
};

// "Options": the settings pages in tabs, OK and Cancel. OK applies the pages; Cancel changes
// nothing.
class CSettingsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSettingsDialog)

public:
    explicit CSettingsDialog(CBasedApp& app, RestartAutoSaveFn restartAutoSave = {},
                             QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return m_tabs; }
    CSettingPageGeneral* GeneralPage() const { return m_general; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    void accept() override;

private:
    RestartAutoSaveFn m_restartAutoSave;
    QTabWidget* m_tabs;
    CSettingPageGeneral* m_general;
    QDialogButtonBox* m_buttons;
};
