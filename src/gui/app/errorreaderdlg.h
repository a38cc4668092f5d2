#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Error report dialog": shows the report the crash handler left in the temporary folder, or
// "No file".
class CErrorReaderDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CErrorReaderDlg)

public:
    explicit CErrorReaderDlg(QWidget* parent = nullptr);

    QPlainTextEdit* Text() const { return m_text; }
    QPushButton* CloseButton() const { return m_close; }

private:
    QPlainTextEdit* m_text;
    QPushButton* m_close;
};
