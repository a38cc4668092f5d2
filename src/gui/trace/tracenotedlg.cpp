/*
 * Builds the note dialog: an information icon beside a single-line edit, with OK and Cancel below.
 * Accepting copies the edit's text into m_strNote before the dialog closes, so a caller reads the
 * note once the dialog has finished. Cancelling leaves m_strNote as it was.
 */
#include "gui/trace/tracenotedlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/common/fixedsizedialog.h"

CTraceNoteDlg::CTraceNoteDlg(QWidget* parent) : QDialog(parent), m_edit(new QLineEdit(this)) {
    setObjectName(QStringLiteral("CTraceNoteDlg"));
    setWindowTitle(QStringLiteral("Trace Event Note"));

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    m_edit->setObjectName(QStringLiteral("note"));
    // The minimum width is 48 average characters of the edit's own font, so it grows with the
    // font.
    m_edit->setMinimumWidth(m_edit->fontMetrics().averageCharWidth() * 48);

    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addWidget(m_edit, 1, Qt::AlignVCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    MakeFixedSize(*this);
}

void CTraceNoteDlg::accept() {
    // The text is copied before QDialog::accept, so m_strNote is already set when the dialog
    // reports acceptance.
    m_strNote = m_edit->text();
    QDialog::accept();
}
