#include "gui/tools/hotkeyedit.h"

#include <QKeyEvent>

#include "gui/tools/hotkeys.h"

CHotKeyEdit::CHotKeyEdit(QWidget* parent) : QKeySequenceEdit(parent) {
    setClearButtonEnabled(true);
}

void CHotKeyEdit::keyPressEvent(QKeyEvent* event) {
    QKeySequenceEdit::keyPressEvent(event);
    const QKeySequence recorded = keySequence();
    if (recorded.isEmpty()) {
        return;  // a modifier alone so far
    }
    const QKeyCombination last = recorded[recorded.count() - 1];
    if (HotKeyFromQt(last).virtualKey == 0) {
        clear();
    } else {
        // Ends the recording, so that the next key press starts a new hot key.
        setKeySequence(QKeySequence(last));
    }
    emit hotKeyEdited();
}
