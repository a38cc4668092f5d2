#include "gui/stats/statisticdlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <thread>

#include "gui/common/qtports.h"
#include "gui/stats/statdlg.h"

CStatiscticDlg* g_pStatDlg = nullptr;

CStatiscticDlg::CStatiscticDlg(const QString& fileName, QWidget* parent)
    : QDialog(parent),
      m_stats(std::make_unique<CStatistics>(FromQt(fileName))),
      m_filterDialog(std::make_unique<CQtFilterDialog>(this)) {
    g_pStatDlg = this;
    setObjectName(QStringLiteral("CStatiscticDlg"));
    setWindowTitle(QStringLiteral("Statistic"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    m_stats->SetFilterDialog(m_filterDialog.get());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    resize(720, 640);
}

CStatiscticDlg::~CStatiscticDlg() {
    if (g_pStatDlg == this) {
        g_pStatDlg = nullptr;
    }
}

void CStatiscticDlg::SetReportPath(const QString& path) { m_stats->SetReportPath(FromQt(path)); }

int CStatiscticDlg::exec() {
    if (!m_built) {
        m_built = true;
        // Counting a large file takes a while: it is done aside, with the wait cursor, while
        // the window keeps repainting.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool ok = false;
        QEventLoop loop;
        std::thread worker([&] {
            ok = m_stats->BuildStatistics();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
        QApplication::restoreOverrideCursor();
        // A file without lines opens an empty window.
        if (ok && m_stats->WriteReport()) {
            m_view = new QTextBrowser(this);
            m_view->setObjectName(QStringLiteral("report"));
            m_view->setOpenLinks(false);
            m_view->setOpenExternalLinks(false);
            connect(m_view, &QTextBrowser::anchorClicked, this, &CStatiscticDlg::OnAnchorClicked);
            layout()->addWidget(m_view);
            ShowReport();
        }
    }
    return QDialog::exec();
}

void CStatiscticDlg::OnAnchorClicked(const QUrl& url) {
    const QString address = url.toString();
    if (!address.startsWith(QStringLiteral("app:"), Qt::CaseInsensitive)) {
        return;  // nothing else on the report is a link to follow inside the program
    }
    if (g_pStatDlg) {
        g_pStatDlg->OnReportCommand(address.mid(4));
    }
}

void CStatiscticDlg::OnReportCommand(const QString& command) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto result = m_stats->OnReportCommand(FromQt(command));
    QApplication::restoreOverrideCursor();
    if (result == CStatistics::CommandResult::Rewritten) {
        ShowReport();
    }
}

void CStatiscticDlg::ShowReport() {
    if (!m_view) {
        return;
    }
    // Read from disk every time: the page is what the file says, never a cached copy.
    QFile file(ToQt(m_stats->GetReportPath()));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray html = file.readAll();
    const int scroll = m_view->verticalScrollBar() ? 0 : 0;
    Q_UNUSED(scroll);
    m_view->setHtml(QString::fromLocal8Bit(html));
}
