#include "gui/common/modaldialog.h"

#include <QDialog>

namespace {

ModalAnswerer& Answerer() {
    static ModalAnswerer answerer;
    return answerer;
}

}  // namespace

void SetModalAnswerer(ModalAnswerer answerer) {
    Answerer() = std::move(answerer);
}

int ExecModal(QDialog& dialog) {
    if (const ModalAnswerer& answerer = Answerer()) {
        // An answer that closes nothing leaves the dialog cancelled, as closing its window does.
        dialog.setResult(QDialog::Rejected);
        answerer(dialog);
        return dialog.result();
    }
    return dialog.exec();
}
