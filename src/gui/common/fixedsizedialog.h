#pragma once

class QDialog;

// Gives a dialog the size its layout asks for and no other. With nothing to resize, its title
// bar offers neither a maximise nor a minimise button: only closing. Call once the layout is
// set.
void MakeFixedSize(QDialog& dialog);
