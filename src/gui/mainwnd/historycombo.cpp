#include "gui/mainwnd/historycombo.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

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
    // Inline completion would put the rest of a history entry into the box, and Run would take
    // that file for the folder the user typed; a list under the box only offers it. Paths differ
    // by letter case, so a suggestion has to match the case too.
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    completer()->setCaseSensitivity(Qt::CaseSensitive);
    // The list is a popup, which takes every key while it is open; installed after the
    // completer's own filter, this one sees the keys first.
    completer()->popup()->installEventFilter(this);
}

bool CHistoryCombo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == completer()->popup()) {
        // A function key means nothing to the list: it closes it and does what it does in the
        // window, so F5 runs what is typed even while entries are offered.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35) {
            const QKeySequence pressed(key->keyCombination());
            for (QAction* action : window()->findChildren<QAction*>()) {
                const Qt::ShortcutContext context = action->shortcutContext();
                if (action->isEnabled() && context != Qt::WidgetShortcut &&
                    context != Qt::WidgetWithChildrenShortcut &&
                    action->shortcuts().contains(pressed)) {
                    completer()->popup()->hide();
                    action->trigger();
                    return true;
                }
            }
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CHistoryCombo::SetPlaceholder(const QString& text) {
    m_placeholder = text;
    lineEdit()->setPlaceholderText(text);
    for (int i = count() - 1; i >= 0; --i) {
        if (!IsPath(itemText(i))) {
            removeItem(i);
        }
    }
    if (currentText() == m_placeholder) {
        setEditText(QString());
    }
}

bool CHistoryCombo::IsPath(const QString& text) const {
    return !text.isEmpty() && text != m_placeholder;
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
        if (IsPath(ToQt(value))) {
            entries << ToQt(value);
        }
    }
    addItems(entries);
    const QString current = ToQt(store.ReadString(section, prefix, {}));
    if (IsPath(current)) {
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
    if (!IsPath(entry)) {
        return;
    }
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
    AddToHistory(currentText());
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
