#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

#include "base/runner/runner.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The modal dialog shown while an operation runs on its worker thread: the phase the run is in,
// a bar of how much of it is done (a busy bar where the amount is not known) and the time the
// run has worked so far (not the time a question waited for the user). Enter, Escape and the
// close box are ignored; Stop asks the worker to abandon the run, which leaves every target as
// it was. The dialog closes itself as soon as the worker has finished.
class CProgressDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CProgressDialog)

public:
    explicit CProgressDialog(QWidget* parent = nullptr);
    ~CProgressDialog() override;

    int exec() override;
    void done(int result) override;
    // Shows what the worker has reported so far (a timer does this a few times a second).
    void ShowProgress();

    QString m_strCaption;
    // The run record the worker reads: source, target, operation name, finished flag.
    CProgressRun m_run;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnStop();
    void OnWorkerFinished();

private:
    QLabel* m_phase;
    QLabel* m_elapsed;
    QProgressBar* m_progress;
    QPushButton* m_stop;
    QTimer m_refresh;
    std::unique_ptr<CProgressThread> m_pThread;
};
