#include "gui/common/fixedsizedialog.h"

#include <QDialog>
#include <QLayout>

void MakeFixedSize(QDialog& dialog) {
    if (QLayout* layout = dialog.layout()) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    dialog.setSizeGripEnabled(false);
    // Without the customize hint the window manager picks the buttons, and many offer to
    // maximise any dialog.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}
