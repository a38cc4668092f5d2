/*
 * Shows the error report file read-only in a fixed-width font, with a Close button that accepts
 * the dialog. The file is read once, when the dialog is built, so later changes to it are not
 * shown.
 */
#include "gui/app/errorreaderdlg.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/app/errorreport.h"
#include "gui/common/icons.h"
#include "gui/common/qtports.h"

CErrorReaderDlg::CErrorReaderDlg(QWidget* parent)
    : QDialog(parent),
      m_text(new QPlainTextEdit(this)),
      m_close(
          new QPushButton(Icons::ForButton(Icons::Button::Close), QStringLiteral("Close"), this)) {
    setObjectName(QStringLiteral("CErrorReaderDlg"));
    setWindowTitle(QStringLiteral("Error report dialog"));
    setSizeGripEnabled(true);

    m_close->setToolTip(QStringLiteral("Close this dialog"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Every line of the report ends in CR LF; the text control wants plain line feeds.
    QString text = ToQt(ReadTextFile(GetErrorReportFileName()));
    // "a\r\nb\r\n" becomes "a\nb\n", so no stray carriage returns show up in the control.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(text);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(bottom);
    // This is only the starting size; the size grip lets the user resize the dialog.
    resize(640, 400);
}
