#pragma once

#include <QKeySequenceEdit>

// The hot key control: records one key combination, and a new one replaces it (the plain
// QKeySequenceEdit would collect up to four as a chord). A combination that cannot be kept as
// a hot key (see HotKeyFromQt) clears the control.
class CHotKeyEdit final : public QKeySequenceEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHotKeyEdit)

public:
    explicit CHotKeyEdit(QWidget* parent = nullptr);

signals:
    // The user pressed a key combination; keySequence() holds it (or nothing).
    void hotKeyEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
