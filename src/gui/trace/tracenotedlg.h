#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// "Trace Event Note": the user types a remark for the trace log.
class CTraceNoteDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTraceNoteDlg)

public:
    explicit CTraceNoteDlg(QWidget* parent = nullptr);

    QLineEdit* NoteEdit() const { return m_edit; }

    void accept() override;

    // The note as typed; filled in when the user presses OK.
    QString m_strNote;

private:
    QLineEdit* m_edit;
};
