#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <string>

class QWidget;

// What every window that a run or a command opens beside the main window has in common: it
// comes to the front above its owner, fits on the screen and closes from the keyboard.
namespace runwindow {

// The keys that close such a window: Escape, Ctrl+W and the platform's other Close keys.
QList<QKeySequence> CloseKeys();
// The keys of CloseKeys close `window` while it is active.
void AddCloseKeys(QWidget& window);

// Shrinks and moves `window` so that all of it, frame included, lies within the available
// geometry of the screen its owner is on. A window not yet shown is centred on its owner.
void FitOnScreen(QWidget& window);

// Shows `window` above `owner`: fitted to the screen, restored when minimised, raised and
// activated. An owner that is not the window's parent becomes its transient parent, so the
// window manager keeps it above the owner all the same.
void BringToFront(QWidget& window, QWidget* owner);

// Asks for a file (the dialog titled `title`) and writes `text` to it; a failure is told. False
// when nothing was written.
bool SaveTextAs(QWidget& parent, const QString& title, const std::string& text);

}  // namespace runwindow
