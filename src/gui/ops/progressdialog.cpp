#include "gui/ops/progressdialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

CProgressDialog::CProgressDialog(QWidget* parent)
    : QDialog(parent), m_progress(new QProgressBar(this)), m_stop(new QPushButton(this)) {
    setObjectName(QStringLiteral("CProgressDialog"));
    setWindowTitle(QStringLiteral("Processing..."));
    setModal(true);
    // No progress value is known: a busy indicator that implies none.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMinimumWidth(480);
    m_stop->setText(QStringLiteral("Stop"));
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, &CProgressDialog::OnStop);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_progress, 1);
    layout->addWidget(m_stop);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

CProgressDialog::~CProgressDialog() = default;

int CProgressDialog::exec() {
    if (!m_strCaption.isEmpty()) {
        setWindowTitle(m_strCaption);
    }
    m_run.m_bFinished = 0;
    // The worker starts once the dialog's event loop runs, so its close request cannot arrive
    // before the dialog is there to receive it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pThread = std::make_unique<CProgressThread>(&m_run, [this] {
                QMetaObject::invokeMethod(this, &CProgressDialog::OnWorkerFinished,
                                          Qt::QueuedConnection);
            });
            m_pThread->Start();
        },
        Qt::QueuedConnection);
    const int result = QDialog::exec();
    if (m_pThread) {
        m_pThread->Join();
        m_pThread.reset();
    }
    return result;
}

void CProgressDialog::done(int result) {
    if (m_run.m_bFinished == 0) {
        return;  // the run goes on; nobody but the worker ends this dialog
    }
    QDialog::done(result);
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    if (m_run.m_bFinished == 0) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CProgressDialog::keyPressEvent(QKeyEvent* event) {
    if (m_run.m_bFinished == 0 &&
        (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressDialog::OnStop() {
    setWindowTitle(QStringLiteral("Stopping ..."));
}

void CProgressDialog::OnWorkerFinished() {
    // The close request of the worker ends the dialog like Cancel.
    reject();
}
