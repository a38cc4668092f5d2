/*
 * Helpers that place, raise and close the extra windows of the program. BringToFront links the
 * window to its owner as transient parent, clears the minimised state, calls FitOnScreen, then
 * shows, raises and activates it. FitOnScreen finds the owner again through the parent widget or
 * that transient parent.
 */
#include "gui/common/runwindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QMargins>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "base/app/basedapp.h"
#include "base/io/targetwriter.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"

namespace runwindow {

namespace {

// The frame's extent on each side of the client area; all zero for a window that has no native
// frame yet.
QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The parent's top-level window, else the top-level widget whose native window is the transient
// parent, else null.
QWidget* Owner(const QWidget& window) {
    if (QWidget* parent = window.parentWidget()) {
        return parent->window();
    }
    if (const QWindow* handle = window.windowHandle(); handle && handle->transientParent()) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == handle->transientParent()) {
                return top;
            }
        }
    }
    return nullptr;
}

}  // namespace

QList<QKeySequence> CloseKeys() {
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    // Platform bindings that repeat Escape or Ctrl+W are skipped, so no key gets two shortcuts.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(key)) {
            keys.push_back(key);
        }
    }
    return keys;
}

void AddCloseKeys(QWidget& window) {
    for (const QKeySequence& key : CloseKeys()) {
        auto* shortcut = new QShortcut(key, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
    }
}

void FitOnScreen(QWidget& window) {
    if (window.isMaximized() || window.isFullScreen()) {
        return;  // the window system keeps those on the screen
    }
    const QWidget* owner = Owner(window);
    QScreen* screen = owner ? owner->screen() : window.screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // A window not shown yet has no frame: the owner's is the best guess of the one it will get.
    QMargins margins = FrameMargins(window);
    if (margins.isNull() && owner) {
        margins = FrameMargins(*owner);
    }
    const QRect room = screen->availableGeometry().marginsRemoved(margins);
    // Capped by the room but never below the minimum size, so a large minimum can still stick out
    // of the screen.
    const QSize size = window.size().boundedTo(room.size()).expandedTo(window.minimumSize());
    QRect place(QPoint(), size);
    // A window already shown or placed on purpose keeps its corner; a new one is centred on a
    // visible owner, otherwise on the room.
    if (window.isVisible() || window.testAttribute(Qt::WA_Moved)) {
        place.moveTopLeft(window.geometry().topLeft());
    } else {
        place.moveCenter(owner && owner->isVisible() ? owner->geometry().center() : room.center());
    }
    // Example: room.left 0, room.right 1919 and width 800 allow a left edge from 0 to 1120; a
    // window wider than the room gets the upper bound room.left and is pinned to the left edge.
    place.moveLeft(std::clamp(place.left(), room.left(),
                              std::max(room.left(), room.right() - size.width() + 1)));
    place.moveTop(std::clamp(place.top(), room.top(),
                             std::max(room.top(), room.bottom() - size.height() + 1)));
    window.setGeometry(place);
}

void BringToFront(QWidget& window, QWidget* owner) {
    if (owner && !window.parentWidget()) {
        window.winId();  // the native window, so that it can be given its owner
        if (QWindow* handle = window.windowHandle()) {
            owner->winId();
            handle->setTransientParent(owner->windowHandle());
        }
    }
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    FitOnScreen(window);
    window.show();
    window.raise();
    window.activateWindow();
}

bool SaveTextAs(QWidget& parent, const QString& title, const std::string& text) {
    QFileDialog dialog(&parent, title);
    dialog.setObjectName(QStringLiteral("saveList"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters({QObject::tr("Text files (*.txt)"), QObject::tr("All files (*)")});
    // A cancelled dialog returns false without a message.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    const std::string path = FromQt(dialog.selectedFiles().front());
    CTargetWriter writer;
    if (writer.Open(path)) {
        writer.WriteText(text);
        if (writer.Commit()) {
            return true;
        }
    }
    // Reached when opening or committing fails; the message names the path and the writer's error.
    CBasedApp::AppMessageBox("Can't save file " + path + "\n" + writer.ErrorText());
    return false;
}

}  // namespace runwindow
