#pragma once

#include <QDialog>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <string>

class CBasedApp;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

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

// The settings in four pages: "General" (tips at start-up, auto-save and its period), "Text"
// (how text files are read, the line ends of targets, the sort locale), "Runs and memory" (the
// memory and the temporary folder of a run, the largest old file kept for undoing a run) and
// "Logging" (the trace log and the size of its disk file). Every field says in its tooltip what
// it does; the values are stored as they always were.
class CSettingPages final : public QTabWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSettingPages)

public:
    enum Page { kGeneralPage, kTextPage, kRunsPage, kLoggingPage };

    explicit CSettingPages(CBasedApp& app, QWidget* parent = nullptr);

    // Writes the pages to the settings and puts logging, auto-save and the undo limit into force
    // at once. True when the dialog may close: false, with nothing written, when the folder for
    // temporary files cannot be used and the user was told why.
    bool ApplySettings(const RestartAutoSaveFn& restartAutoSave);

    QCheckBox* ShowTipsCheck() const { return m_showTips; }
    QCheckBox* KeepLogCheck() const { return m_keepLog; }
    QCheckBox* AutoSaveCheck() const { return m_autoSave; }
    CSaveTimeSpinBox* PeriodEdit() const { return m_period; }
    // "Automatic" first (no data), then each encoding, named as people know it, with its ICU
    // name as data.
    QComboBox* TextEncodingCombo() const { return m_textEncoding; }
    QComboBox* LegacyCodePageCombo() const { return m_legacyCodePage; }
    // In MB; 0 shows "Automatic (N MB)", N being half the physical memory.
    QSpinBox* RunMemorySpin() const { return m_runMemory; }
    // Empty for the program's Temp folder, which it shows as its placeholder.
    QLineEdit* TempFolderEdit() const { return m_tempFolder; }
    QPushButton* TempFolderBrowseButton() const { return m_tempFolderBrowse; }
    // In MB; 0 keeps no old file.
    QSpinBox* UndoLimitSpin() const { return m_undoLimit; }
    // "Operation's own", "Source", "CR LF", "LF", in the order of LineEndChoice.
    QComboBox* LineEndsCombo() const { return m_lineEnds; }
    // Empty for the system's locale, which it shows as its placeholder.
    QLineEdit* SortLocaleEdit() const { return m_sortLocale; }
    // In MB; 0 for no limit.
    QSpinBox* LogLimitSpin() const { return m_logLimit; }

    bool m_bShowTips;
    bool m_bKeepLog;
    bool m_bAutoSave;
    std::string m_strTextEncoding;  // empty for "Automatic"
    std::string m_strLegacyCodePage;

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildTextPage();
    QWidget* BuildRunsPage();
    QWidget* BuildLoggingPage();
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
    QSpinBox* m_undoLimit;
    QComboBox* m_lineEnds;
    QLineEdit* m_sortLocale;
    QSpinBox* m_logLimit;
};

// "Options": the settings pages in tabs, OK and Cancel. OK applies the pages; Cancel changes
// nothing. The page the settings name is shown first.
class CSettingsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSettingsDialog)

public:
    explicit CSettingsDialog(CBasedApp& app, RestartAutoSaveFn restartAutoSave = {},
                             QWidget* parent = nullptr);

    CSettingPages* Pages() const { return m_pages; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    void accept() override;

private:
    RestartAutoSaveFn m_restartAutoSave;
    CSettingPages* m_pages;
    QDialogButtonBox* m_buttons;
};
