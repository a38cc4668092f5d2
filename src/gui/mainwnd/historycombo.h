#pragma once

#include <QComboBox>
#include <QString>

#include <string>
#include <string_view>

class ISettingsStore;

// An editable combo box that remembers the last ten texts in the settings, as values
// prefix + "0", prefix + "1" ... of a section, most recent first, with the current text under
// prefix alone. Completion only suggests, in a list under the box: the text in the box is what
// the user typed until an entry is picked, so a run takes the path the user typed. While the
// list is open, function keys still reach the window (F5 runs).
class CHistoryCombo final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHistoryCombo)

public:
    static constexpr int kCapacity = 10;

    explicit CHistoryCombo(QWidget* parent = nullptr);

    // The grey hint shown while the box is empty; it is never a path, so never an entry.
    void SetPlaceholder(const QString& text);
    QString Placeholder() const { return m_placeholder; }

    // Empties the list and reads the stored entries in their stored order, most recent first;
    // the stored current text becomes the selection (or the edit text when it is not in the
    // list). The hint is dropped wherever it was stored.
    void LoadHistory(const ISettingsStore& store, std::string_view section,
                     std::string_view prefix);
    // Puts a text at the top, trimmed of blanks; an entry equal to it in any letter case goes,
    // and so does everything beyond the tenth entry. An empty text or the hint adds nothing.
    void AddToHistory(const QString& text);
    // Adds the current text, then writes the entries and the current text; stale values with
    // higher numbers are deleted.
    void SaveHistory(ISettingsStore& store, std::string_view section, std::string_view prefix);

    QStringList Entries() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsPath(const QString& text) const;

    QString m_placeholder;
};
