#pragma once

#include <QDialog>
#include <QStringList>

class ISettingsStore;
class QCheckBox;
class QLabel;

// The tip of the day: one tip at a time from the program's list, "Next Tip", and whether tips
// are shown at start-up (the setting "Tip"/"StartUp": 0 shows them). It opens on the tip after
// the one shown last, in any earlier run ("Tip"/"LastTip"), and goes round the list.
class CTipDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTipDlg)

public:
    CTipDlg(ISettingsStore& store, QWidget* parent = nullptr);

    static QStringList Tips();
    // Whether the start-up should show the dialog.
    static bool ShowAtStartUp(const ISettingsStore& store);

    void done(int result) override;

    // The index and text of the tip on show.
    int CurrentTip() const { return m_index; }
    QString TipText() const;

private:
    void ShowTip(int index);

    ISettingsStore& m_store;
    QStringList m_tips;
    int m_index = 0;
    QLabel* m_text;
    QCheckBox* m_showAtStartUp;
};
