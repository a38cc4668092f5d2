#pragma once

#include <QDialog>

#include <memory>

#include "base/ops/runner.h"

class QProgressBar;
class QPushButton;

// The modal dialog shown while an operation runs on its worker thread. It cannot be closed by
// the user (Enter, Escape and the close box are ignored) and closes itself as soon as the
// worker has finished. Stop only changes the title: a running operation is never interrupted.
class CProgressDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CProgressDialog)

public:
    explicit CProgressDialog(QWidget* parent = nullptr);
    ~CProgressDialog() override;

    int exec() override;
    void done(int result) override;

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
    QProgressBar* m_progress;
    QPushButton* m_stop;
    std::unique_ptr<CProgressThread> m_pThread;
};
