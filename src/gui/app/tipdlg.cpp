/*
 * Builds the tip-of-the-day dialog from the non-blank lines of the resource :/tips.txt and shows
 * one tip at a time. ShowTip is the one place a tip reaches the screen: it wraps the index round
 * the list and stores it as the last tip shown. Because of that, both the constructor's start (the
 * stored index plus one) and the Next button's m_index + 1 carry on across runs. done writes the
 * checkbox back on every close.
 */
#include "gui/app/tipdlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

#include "base/settings/settings.h"
#include "gui/common/icons.h"

CTipDlg::CTipDlg(ISettingsStore& store, QWidget* parent)
    : QDialog(parent),
      m_store(store),
      m_tips(Tips()),
      m_text(new QLabel(this)),
      m_showAtStartUp(new QCheckBox(QStringLiteral("&Show tips on StartUp"), this)) {
    setObjectName(QStringLiteral("CTipDlg"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::Operation(18).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* heading = new QLabel(QStringLiteral("<b>Did you know...</b>"), this);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setMinimumSize(360, 90);
    m_text->setTextFormat(Qt::PlainText);
    auto* textColumn = new QVBoxLayout;
    textColumn->addWidget(heading);
    textColumn->addWidget(m_text, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addLayout(textColumn, 1);

    // The checkbox starts from the stored setting; done writes it back as 0 when checked and 1
    // when not.
    m_showAtStartUp->setChecked(ShowAtStartUp(store));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next =
        buttons->addButton(QStringLiteral("&Next Tip"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    connect(next, &QPushButton::clicked, this, [this] { ShowTip(m_index + 1); });
    next->setObjectName(QStringLiteral("next"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_showAtStartUp);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    // Each showing goes on where the last one stopped.
    const int last = Settings::TipLastShown.Read(store);
    // A stored value below zero restarts at tip 0, and so does INT_MAX, where adding one would
    // overflow.
    ShowTip(last >= 0 && last < INT_MAX ? last + 1 : 0);
}

QStringList CTipDlg::Tips() {
    QFile file(QStringLiteral(":/tips.txt"));
    QStringList tips;
    // If the resource fails to open, the list stays empty and ShowTip then leaves the text blank.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty()) {
                tips << line.trimmed();
            }
        }
    }
    return tips;
}

QString CTipDlg::TipText() const {
    return m_text->text();
}

bool CTipDlg::ShowAtStartUp(const ISettingsStore& store) {
    return Settings::TipStartUp.Read(store) == 0;
}

void CTipDlg::ShowTip(int index) {
    if (m_tips.isEmpty()) {
        return;
    }
    // Round the list; a stored index from a longer or damaged list lands on a tip as well.
    const int count = static_cast<int>(m_tips.size());
    // With 5 tips, index 7 gives 7 % 5 = 2, and index -3 gives (-3 % 5 + 5) % 5 = (-3 + 5) % 5 =
    // 2; adding count turns the negative remainder of C++ into a valid index.
    m_index = (index % count + count) % count;
    m_text->setText(m_tips.at(m_index));
    Settings::TipLastShown.Write(m_store, m_index);
}

void CTipDlg::done(int result) {
    // The Close button and the window's close both end in reject and so in done, as accept does,
    // so the checkbox is stored however the dialog ends.
    Settings::TipStartUp.Write(m_store, m_showAtStartUp->isChecked() ? 0 : 1);
    QDialog::done(result);
}
