#include "gui/mainwnd/historycombo.h"

#include <QLineEdit>

#include <algorithm>

#include "base/settings/settingsstore.h"
#include "gui/common/qtports.h"

namespace {

constexpr int kLastStaleIndex = 999;

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) {
        ++begin;
    }
    while (end > begin && text[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

CHistoryCombo::CHistoryCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setMaxCount(kCapacity);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
}

void CHistoryCombo::LoadHistory(const ISettingsStore& store, std::string_view section,
                                std::string_view prefix) {
    clear();
    QStringList entries;
    for (int i = 0; i < kCapacity; ++i) {
        const std::string value =
            store.ReadString(section, std::string(prefix) + std::to_string(i), {});
        if (value.empty()) {
            break;
        }
        entries << ToQt(value);
    }
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    addItems(entries);
    const QString current = ToQt(store.ReadString(section, prefix, {}));
    if (!current.isEmpty()) {
        const int at = findText(current, Qt::MatchExactly);
        if (at >= 0) {
            setCurrentIndex(at);
        } else {
            setEditText(current);
        }
    } else {
        setEditText(QString());
    }
}

void CHistoryCombo::AddToHistory(const QString& text) {
    const QString entry = TrimBlanks(text);
    for (int i = count() - 1; i >= 0; --i) {
        if (QString::compare(itemText(i), entry, Qt::CaseInsensitive) == 0) {
            removeItem(i);
        }
    }
    // Room for the new top entry: the bottom ones go.
    while (count() >= kCapacity) {
        removeItem(count() - 1);
    }
    insertItem(0, entry);
    setCurrentIndex(0);
}

void CHistoryCombo::SaveHistory(ISettingsStore& store, std::string_view section,
                                std::string_view prefix) {
    const QString current = currentText();
    if (!current.isEmpty()) {
        AddToHistory(current);
    }
    int i = 0;
    for (; i < count(); ++i) {
        store.WriteString(section, std::string(prefix) + std::to_string(i), FromQt(itemText(i)));
    }
    for (; i <= kLastStaleIndex; ++i) {
        const std::string name = std::string(prefix) + std::to_string(i);
        if (store.HasValue(section, name)) {
            store.DeleteValue(section, name);
        }
    }
    store.WriteString(section, prefix, FromQt(currentText()));
}

QStringList CHistoryCombo::Entries() const {
    QStringList entries;
    for (int i = 0; i < count(); ++i) {
        entries << itemText(i);
    }
    return entries;
}
