#include "gui/common/guilatency.h"

#include <QFile>

#include <cstdio>

namespace {

// Short enough to see a block of a tenth of a second, long enough to cost nothing.
constexpr int kTickMs = 10;
// Blocks this long are listed one by one, so that the work behind each can be found.
constexpr qint64 kNotedMs = 50;

}  // namespace

CGuiLatencyProbe::CGuiLatencyProbe() {
    m_target = qEnvironmentVariable("VAZERADAV_GUI_LATENCY");
    if (m_target.isEmpty() || m_target == QStringLiteral("0")) {
        m_target.clear();
        return;
    }
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CGuiLatencyProbe::OnTick);
    m_clock.start();
    m_due = kTickMs;
    m_timer.start();
}

CGuiLatencyProbe::~CGuiLatencyProbe() {
    Report();
}

void CGuiLatencyProbe::OnTick() {
    const qint64 now = m_clock.elapsed();
    const qint64 late = now - m_due;
    if (late >= kNotedMs) {
        m_noted += QStringLiteral("  %1 ms at %2 s\n")
                       .arg(late)
                       .arg(static_cast<double>(now) / 1000.0, 0, 'f', 2);
    }
    if (late > m_longest) {
        m_longest = late;
        m_longestAt = now;
    }
    m_due = now + kTickMs;
}

void CGuiLatencyProbe::Report() {
    if (m_target.isEmpty()) {
        return;
    }
    m_timer.stop();
    const QByteArray line = QStringLiteral("longest GUI-thread block: %1 ms (%2 s after start)\n")
                                .arg(m_longest)
                                .arg(static_cast<double>(m_longestAt) / 1000.0, 0, 'f', 1)
                                .toUtf8() +
                            m_noted.toUtf8();
    if (m_target == QStringLiteral("1")) {
        std::fputs(line.constData(), stderr);
        return;
    }
    QFile file(m_target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line);
    }
}
