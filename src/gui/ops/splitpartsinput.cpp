#include "gui/ops/splitpartsinput.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/common/fixedsizedialog.h"

namespace {

// The title says what the prompt asks: its first line, as a title bar holds one.
QString TitleForPrompt(const QString& prompt) {
    const QString title = prompt.section(QLatin1Char('\n'), 0, 0).simplified();
    return title.isEmpty() ? QStringLiteral("Vazeradav") : title;
}

}  // namespace

CDlgSplitPartsInput::CDlgSplitPartsInput(QString prompt, QString value, QWidget* parent)
    : QDialog(parent),
      m_strPrompt(std::move(prompt)),
      m_strValue(std::move(value)),
      m_staticPrompt(new QLabel(QStringLiteral("On how many parts need to split file?"), this)),
      m_edit(new QLineEdit(this)) {
    setWindowTitle(TitleForPrompt(m_strPrompt));
    setObjectName(QStringLiteral("CDlgSplitPartsInput"));
    // The prompts are short and keep their own line breaks; a fixed dialog sizes to them.
    m_staticPrompt->setWordWrap(false);
    m_edit->setObjectName(QStringLiteral("value"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_staticPrompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    // Room for a file name.
    m_edit->setMinimumWidth(m_edit->fontMetrics().averageCharWidth() * 48);
    // The field shows the value handed in; the prompt replaces the template text.
    m_edit->setText(m_strValue);
    m_edit->selectAll();
    m_staticPrompt->setText(m_strPrompt);
    MakeFixedSize(*this);
}

void CDlgSplitPartsInput::accept() {
    m_strValue = m_edit->text();
    QDialog::accept();
}
