#pragma once

#include <functional>

class QDialog;

// Every modal dialog of the program is run through ExecModal. Normally that is the dialog's own
// modal loop. A test sets an answerer instead: it gets the dialog fully set up but never shown,
// answers it the way a user would (fills fields, clicks a button, calls accept or reject), and
// the caller carries on with the result, with no event loop and nothing left to timing.
using ModalAnswerer = std::function<void(QDialog& dialog)>;

void SetModalAnswerer(ModalAnswerer answerer);

// Returns the dialog's result code, as QDialog::exec does.
int ExecModal(QDialog& dialog);
