#include "gui/trace/logframe.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "base/app/basedapp.h"
#include "gui/common/runwindow.h"
#include "gui/trace/logwindowview.h"

namespace {

// The one log window; it lives from the main window's creation to the end of the program.
QPointer<CLogFrame> g_pLogFrame;

}  // namespace

CLogFrame::CLogFrame(CBasedApp& app, QWidget* parent)
    : QMainWindow(parent), m_view(new CLogWindowView(app, this)) {
    setObjectName(QStringLiteral("CLogFrame"));
    setWindowTitle(QStringLiteral("Trace Log"));
    // A hidden or open log window must neither keep the program running nor end it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setCentralWidget(m_view);

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->addAction(m_view->Action(kCmdLogSave));
    m_fileMenu->addAction(m_view->Action(kCmdLogSaveAs));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_view->Action(kCmdLogPrint));
    m_fileMenu->addSeparator();
    m_close = m_fileMenu->addAction(QStringLiteral("&Close"));
    m_close->setData(static_cast<int>(kCmdLogClose));
    m_close->setShortcuts(runwindow::CloseKeys());
    connect(m_close, &QAction::triggered, this, &QWidget::close);

    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    for (const int command : {kCmdLogCut, kCmdLogCopy, kCmdLogDelete}) {
        m_editMenu->addAction(m_view->Action(command));
    }
    m_editMenu->addSeparator();
    m_editMenu->addAction(m_view->Action(kCmdLogClear));
    m_editMenu->addAction(m_view->Action(kCmdLogSelectAll));

    m_testsMenu = menuBar()->addMenu(QStringLiteral("&Tests"));
    for (const int command : {kCmdTestComment, kCmdTestDataBinary, kCmdTestDataString,
                              kCmdTestError, kCmdTestFormatError, kCmdTestFormatMessage}) {
        m_testsMenu->addAction(m_view->Action(command));
    }

    // The enabled states are worked out after every change; opening a menu makes sure.
    for (QMenu* menu : {m_fileMenu, m_editMenu}) {
        connect(menu, &QMenu::aboutToShow, m_view, &CLogWindowView::RefreshControls);
    }
    resize(780, 460);
}

CLogFrame::~CLogFrame() = default;

QAction* CLogFrame::Action(int command) const {
    return command == kCmdLogClose ? m_close : m_view->Action(command);
}

void CLogFrame::ShowAndActivate(QWidget* owner) {
    // Back to the state it had before it was minimised (normal or maximised), all of it on the
    // screen, above its owner.
    runwindow::BringToFront(*this, owner);
}

void CLogFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

CLogFrame* CreateOrShowLogWindow(CBasedApp& app, QWidget* owner) {
    if (g_pLogFrame) {
        g_pLogFrame->ShowAndActivate(owner);
        return g_pLogFrame;
    }
    g_pLogFrame = new CLogFrame(app);
    g_pLogFrame->View()->OnInitialUpdate();
    return g_pLogFrame;
}

CLogFrame* LogWindow() {
    return g_pLogFrame;
}

void DestroyLogWindow() {
    delete g_pLogFrame.data();
    g_pLogFrame.clear();
}
