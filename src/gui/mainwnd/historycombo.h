#pragma once

#include <QComboBox>
#include <QString>

#include <string>
#include <string_view>

class ISettingsStore;

// An editable combo box that remembers the last ten texts in the settings, as values
// prefix + "0", prefix + "1" ... of a section, with the current text under prefix alone.
class CHistoryCombo final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHistoryCombo)

public:
    static constexpr int kCapacity = 10;

    explicit CHistoryCombo(QWidget* parent = nullptr);

    // Empties the list and reads the stored entries, shown in alphabetical order; the stored
    // current text becomes the selection (or the edit text when it is not in the list).
    void LoadHistory(const ISettingsStore& store, std::string_view section,
                     std::string_view prefix);
    // Puts a text at the top, trimmed of blanks; an entry equal to it in any letter case goes,
    // and so does everything beyond the tenth entry.
    void AddToHistory(const QString& text);
    // Adds the current text, then writes the entries and the current text; stale values with
    // higher numbers are deleted.
    void SaveHistory(ISettingsStore& store, std::string_view section, std::string_view prefix);

    QStringList Entries() const;
};
