#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// The small value prompt through which operations ask for a number, a word, a file name or a
// set of symbols; its title is what it asks. The edit field starts with m_strValue; OK hands
// the typed text back in it.
class CDlgSplitPartsInput final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgSplitPartsInput)

public:
    CDlgSplitPartsInput(QString prompt, QString value, QWidget* parent = nullptr);

    void accept() override;

    QString m_strPrompt;
    QString m_strValue;

private:
    QLabel* m_staticPrompt;
    QLineEdit* m_edit;
};
