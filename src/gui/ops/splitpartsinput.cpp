#include "gui/ops/splitpartsinput.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgSplitPartsInput::CDlgSplitPartsInput(QString prompt, QString value, QWidget* parent)
    : QDialog(parent),
      m_strPrompt(std::move(prompt)),
      m_strValue(std::move(value)),
      m_staticPrompt(new QLabel(QStringLiteral("On how many parts need to split file?"), this)),
      m_edit(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Dialog"));
    setObjectName(QStringLiteral("CDlgSplitPartsInput"));
    m_staticPrompt->setWordWrap(true);
    m_edit->setObjectName(QStringLiteral("value"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_staticPrompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    // The field shows the value handed in; the prompt replaces the template text.
    m_edit->setText(m_strValue);
    m_edit->selectAll();
    m_staticPrompt->setText(m_strPrompt);
}


void CDlgSplitPartsInput::accept() {
    m_strValue = m_edit->text();
    QDialog::accept();
}
