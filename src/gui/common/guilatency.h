#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// How long the GUI thread was kept from its events, for the developer who wants the window to
// answer at once. Under the environment variable VAZERADAV_GUI_LATENCY a timer on the GUI thread
// measures how late it fires: the longest lateness is the longest time the thread was busy with
// one piece of work. At the end it is written, with every block of 50 ms or more and when it
// came, to the file the variable names, or to standard
// error when the variable is "1". Without the variable nothing is measured.
class CGuiLatencyProbe final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CGuiLatencyProbe)

public:
    CGuiLatencyProbe();
    ~CGuiLatencyProbe() override;

    // The longest time so far, in milliseconds, between when the timer was due and when it ran.
    qint64 LongestBlockMs() const { return m_longest; }

private:
    void OnTick();
    void Report();

    QString m_target;  // empty: not measuring
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_due = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
    QString m_noted;  // each block of kNotedMs or more, and when
};
