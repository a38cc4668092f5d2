#include "gui/mainwnd/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "base/app/basedapp.h"
#include "gui/common/icons.h"
#include "gui/mainwnd/vazeradavview.h"

CMainFrame::CMainFrame(CBasedApp& app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_view(new CVazeradavView(app, this)) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Vazeradav"));
    setWindowIcon(Icons::Application());
    setCentralWidget(m_view);
    setIconSize(QSize(16, 16));

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    AddCommand(m_fileMenu, kCmdExit, QStringLiteral("E&xit"));

    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* statusBarAction = AddCommand(m_viewMenu, kCmdStatusBar, QStringLiteral("&Status Bar"));
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);

    m_toolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    AddCommand(m_toolsMenu, kCmdExternalTools, QStringLiteral("&External Tools..."),
               QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_toolsMenu, &QMenu::aboutToShow, this, [this] { emit toolsMenuAboutToShow(m_toolsMenu); });

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    // These four have nothing behind them: shown, but disabled.
    for (const auto& [command, text] :
         {std::pair<int, const char*>{kCmdHelpContents, "Help &Contents..."},
          {kCmdSupport, "&Support..."},
          {kCmdHomePage, "&Home Page..."},
          {kCmdCheckVersion, "Check For Latest Version..."}}) {
        AddCommand(m_helpMenu, command, QString::fromLatin1(text))->setEnabled(false);
    }
    m_helpMenu->addSeparator();
    AddCommand(m_helpMenu, kCmdAbout, QStringLiteral("&About..."));

    // Accelerators that act on the window as a whole.
    auto addShortcut = [this](const QKeySequence& keys, std::function<void()> f) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(f));
        addAction(action);
    };
    addShortcut(QKeySequence(Qt::Key_F6), [this] { m_view->FocusNextPane(true); });
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), [this] { m_view->FocusNextPane(false); });
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace), [] {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            edit->undo();
        }
    });
    addShortcut(QKeySequence(Qt::Key_F7), [this] { RunCommand(kCmdDocumentProperties); });

    // The status bar: the message pane and the lock-key indicators.
    statusBar()->showMessage(QStringLiteral("Ready"));
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(indicator), this);
        label->setEnabled(false);  // the lock states cannot be read portably
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
        label->setAlignment(Qt::AlignCenter);
        statusBar()->addPermanentWidget(label);
    }
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            statusBar()->showMessage(QStringLiteral("Ready"));
        }
    });
    connect(statusBarAction, &QAction::toggled, statusBar(), &QStatusBar::setVisible);

    connect(m_view, &CVazeradavView::treeContextMenuRequested, this,
            [this](const QPoint& pos) { m_fileMenu->exec(pos); });

    SetCommandHandler(kCmdExit, [this] { close(); });
    SetCommandHandler(kCmdDocumentProperties, [] {
        // The document holds no data and is never saved, so it has no file to show.
        CBasedApp::WarningMessage("Now document not saved to disk.", "Warning");
    });
    resize(800, 600);
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(QMenu* menu, int command, const QString& text,
                                const QKeySequence& shortcut) {
    auto* action = menu->addAction(text);
    action->setData(command);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions.insert(command, action);
    return action;
}

QAction* CMainFrame::Action(int command) const { return m_actions.value(command, nullptr); }

void CMainFrame::SetCommandHandler(int command, std::function<void()> handler) {
    m_handlers.insert(command, std::move(handler));
}

void CMainFrame::RunCommand(int command) {
    const auto it = m_handlers.find(command);
    if (it != m_handlers.end() && *it) {
        (*it)();
    }
}
