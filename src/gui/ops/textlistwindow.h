#pragma once

#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <QWidget>

#include <cstdint>
#include <vector>

class QListView;
class QPushButton;

// A long list that a run tells the user ("New Elements"), in a window of its own instead of a
// box that would grow beyond the screen: one item per row, with its count in the title. It is
// not modal and goes when it is closed, with everything it holds.
class CTextListWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTextListWindow)

public:
    // `lines`: the items in order; `count`: how many there are in all (a list cut short says
    // how many more on its last line).
    CTextListWindow(const QString& caption, QStringList lines, uint64_t count,
                    QWidget* parent = nullptr);

    QStringListModel& Model() { return m_model; }
    QListView* View() const { return m_view; }

    // Copies the selected rows, or all of them when none is selected.
    void Copy();
    // Asks for a file and writes the list to it; false when nothing was written.
    bool Save();

private:
    QString ChosenText() const;

    QStringListModel m_model;
    QListView* m_view;
    QString m_caption;
};
