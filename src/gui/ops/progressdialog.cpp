#include "gui/ops/progressdialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

CProgressDialog::CProgressDialog(QWidget* parent)
    : QDialog(parent),
      m_phase(new QLabel(this)),
      m_elapsed(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_stop(new QPushButton(this)) {
    setObjectName(QStringLiteral("CProgressDialog"));
    setWindowTitle(QStringLiteral("Processing..."));
    setModal(true);
    m_phase->setObjectName(QStringLiteral("phase"));
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Until the worker says how much there is to do, a busy indicator that implies nothing.
    m_progress->setRange(0, 0);
    m_progress->setMinimumWidth(480);
    m_stop->setText(QStringLiteral("Stop"));
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, &CProgressDialog::OnStop);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_phase, 0, 0);
    layout->addWidget(m_elapsed, 0, 1);
    layout->addWidget(m_progress, 1, 0, 1, 2);
    layout->addWidget(m_stop, 1, 2);
    layout->setColumnStretch(0, 1);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A few refreshes a second read as smooth and cost the worker nothing: it only counts.
    m_refresh.setInterval(100);
    connect(&m_refresh, &QTimer::timeout, this, &CProgressDialog::ShowProgress);
    ShowProgress();
}

CProgressDialog::~CProgressDialog() = default;

int CProgressDialog::exec() {
    if (!m_strCaption.isEmpty()) {
        setWindowTitle(m_strCaption);
    }
    m_run.m_bFinished = 0;
    m_refresh.start();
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
    m_refresh.stop();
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
    m_run.m_control.RequestStop();
    m_stop->setEnabled(false);
}

void CProgressDialog::ShowProgress() {
    const CRunControl::Progress p = m_run.m_control.Read();
    const QString phase = QString::fromLatin1(CRunControl::PhaseName(p.phase));
    m_phase->setText(m_run.m_control.StopRequested() ? QStringLiteral("Stopping") : phase);
    if (p.total == 0) {
        m_progress->setRange(0, 0);
    } else {
        // The bar counts in thousandths: byte counts of large files do not fit its int range.
        m_progress->setRange(0, 1000);
        m_progress->setValue(static_cast<int>(p.done * 1000 / p.total));
    }
    // The run's own clock: it stands still while a question waits for the user.
    const auto seconds = static_cast<qint64>(m_run.m_control.WorkSeconds());
    m_elapsed->setText(QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10,
                                                                       QLatin1Char('0')));
}

void CProgressDialog::OnWorkerFinished() {
    // The close request of the worker ends the dialog like Cancel.
    reject();
}
