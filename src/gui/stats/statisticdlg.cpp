#include "gui/stats/statisticdlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>

#include <thread>

#include "base/app/basedapp.h"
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

void CStatiscticDlg::SetReportPath(const QString& path) {
    m_stats->SetReportPath(FromQt(path));
}

namespace {

// Runs `work` on a worker thread with the wait cursor while the window keeps repainting; input
// waits until the work is done, as it would for a modal step.
void RunAside(const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
}

// Reads the report from disk (never a cached copy) and lays it out as a document. The report
// of a large file holds tens of thousands of rows, which takes seconds to parse: done aside.
QTextDocument* LoadReport(const QString& path) {
    QTextDocument* document = nullptr;
    RunAside([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        document = new QTextDocument;
        document->setHtml(QString::fromUtf8(file.readAll()));  // the report is UTF-8
        document->moveToThread(QApplication::instance()->thread());
    });
    return document;
}

}  // namespace

bool CStatiscticDlg::Build() {
    if (m_built) {
        return m_view != nullptr;
    }
    m_built = true;
    bool built = false;
    bool written = false;
    RunAside([&] {
        built = m_stats->BuildStatistics();
        written = built && m_stats->WriteReport();  // which says so itself when it fails
    });
    if (!built) {
        CBasedApp::InfoMessage(m_stats->GetBuildError());
    }
    if (!written) {
        return false;
    }
    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("report"));
    m_view->setOpenLinks(false);
    m_view->setOpenExternalLinks(false);
    connect(m_view, &QTextBrowser::anchorClicked, this, &CStatiscticDlg::OnAnchorClicked);
    layout()->addWidget(m_view);
    ShowReport();
    return true;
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
    // The filter dialog is a window of its own and runs here; sorting and rewriting the
    // report of a large file are done aside.
    const std::string text = FromQt(command);
    if (text == "2") {
        if (m_stats->OnReportCommand(text) == CStatistics::CommandResult::Rewritten) {
            ShowReport();
        }
        return;
    }
    CStatistics::CommandResult result = CStatistics::CommandResult::WriteFailed;
    RunAside([&] { result = m_stats->OnReportCommand(text); });
    if (result == CStatistics::CommandResult::Rewritten) {
        ShowReport();
    }
}

void CStatiscticDlg::ShowReport() {
    if (!m_view) {
        return;
    }
    QTextDocument* document = LoadReport(ToQt(m_stats->GetReportPath()));
    if (!document) {
        return;
    }
    // The view deletes its first, built-in document itself; later ones are ours.
    QTextDocument* old = m_view->document();
    const bool oldIsOurs = old && old->parent() == m_view;
    document->setParent(m_view);
    m_view->setDocument(document);
    if (oldIsOurs) {
        old->deleteLater();
    }
}
