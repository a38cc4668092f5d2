/*
 * Builds the statistics window's filter dialog and runs it modally through CQtFilterDialog::Run.
 * The constructor checks the radios and the box from the CFilterSettings it is given. Each click
 * writes back into that same object at once, so mode, kind and "with this" are already changed
 * when the user cancels. Only the value text waits for OK. "with this" is enabled only while the
 * mode is not "output without this".
 */
#include "gui/stats/statdlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/common/fixedsizedialog.h"
#include "gui/common/modaldialog.h"
#include "gui/common/qtports.h"

CStatDlg::CStatDlg(CFilterSettings& settings, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_mode(new QButtonGroup(this)),
      m_kind(new QButtonGroup(this)),
      m_withThis(new QCheckBox(QStringLiteral("with this"), this)),
      m_value(new QLineEdit(this)) {
    setObjectName(QStringLiteral("CStatDlg"));
    setWindowTitle(QStringLiteral(" Filter Dialog"));

    auto* modeBox = new QGroupBox(this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    // Each radio's id in its button group is the CFilterSettings constant, so idClicked hands the
    // mode value on as it is, and button(m_nMode) finds the radio to check.
    const std::pair<int, const char*> modes[] = {
        {CFilterSettings::kModeMore, "output more"},
        {CFilterSettings::kModeLess, "output less"},
        {CFilterSettings::kModeWithout, "output without this"}};
    for (const auto& [id, text] : modes) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), modeBox);
        m_mode->addButton(radio, id);
        modeLayout->addWidget(radio);
    }
    auto* kindBox = new QGroupBox(this);
    auto* kindLayout = new QVBoxLayout(kindBox);
    for (const auto& [id, text] : {std::pair<int, const char*>{CFilterSettings::kKindWord, "word"},
                                   {CFilterSettings::kKindNumber, "number"}}) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), kindBox);
        m_kind->addButton(radio, id);
        kindLayout->addWidget(radio);
    }
    kindLayout->addStretch();
    modeLayout->addWidget(m_withThis);

    // The dialog shows the settings it will apply, also when it comes back after a message.
    if (QAbstractButton* b = m_mode->button(m_settings.m_nMode)) {
        // A stored value that matches no id gets a null from button(), and that group is left with
        // no radio checked.
        b->setChecked(true);
    }
    if (QAbstractButton* b = m_kind->button(m_settings.m_nKind)) {
        b->setChecked(true);
    }
    m_withThis->setChecked(m_settings.m_bWithThis);
    m_value->setText(ToQt(m_settings.m_strValue));
    m_value->setObjectName(QStringLiteral("value"));
    // Sets the enabled state once from the stored mode; after this, only mode clicks change it.
    UpdateWithThis();
    // idClicked comes from the user's clicks, not from the setChecked calls above, so building the
    // dialog writes nothing back.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.m_nMode = id;
        UpdateWithThis();
    });
    connect(m_kind, &QButtonGroup::idClicked, this, [this](int id) { m_settings.m_nKind = id; });
    connect(m_withThis, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.m_bWithThis = on; });

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(modeBox);
    boxes->addWidget(kindBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(new QLabel(QStringLiteral("Value:"), this));
    layout->addWidget(m_value);
    layout->addWidget(buttons);
    MakeFixedSize(*this);
}

void CStatDlg::UpdateWithThis() {
    m_withThis->setEnabled(m_settings.m_nMode != CFilterSettings::kModeWithout);
}

void CStatDlg::accept() {
    // The value is copied only here, so Cancel keeps the old value text even though the radios and
    // the box have already written theirs.
    m_settings.m_strValue = FromQt(m_value->text());
    QDialog::accept();
}

bool CQtFilterDialog::Run(CFilterSettings& settings) {
    CStatDlg dialog(settings, m_parent);
    // True only when the dialog ended with OK; whatever was clicked has already been written into
    // the settings passed in.
    return ExecModal(dialog) == QDialog::Accepted;
}
