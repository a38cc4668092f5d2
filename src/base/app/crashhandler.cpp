#include "base/app/crashhandler.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "base/app/errorreport.h"
#include "base/io/tempfiles.h"
#include "base/platform/signals.h"
#include "base/platform/system.h"

// Everything below that runs inside the crash handler uses only async-signal-safe calls (the
// platform layer's report file, time), lock-free atomics and fixed buffers: the heap or stdio
// may be what just broke.

namespace {

constexpr char kVersionLine[] = "Vazeradav " VAZERADAV_VERSION "\n";

// Fixed before the handlers are installed, only read afterwards.
char g_reportPath[4096];
bool g_haveReportPath = false;

std::atomic<bool> g_reporting{false};
// Set once the handlers are in place; worker threads then get their room to report.
std::atomic<bool> g_installed{false};

// One line of the report, built in place.
class CReportLine final {
public:
    void Append(const char* text) {
        while (*text && m_length < sizeof m_data) {
            m_data[m_length++] = *text++;
        }
    }
    void AppendDecimal(uint64_t value, int width = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < static_cast<int>(sizeof digits));
        for (int i = count; i < width; ++i) {
            Append("0");
        }
        while (count > 0 && m_length < sizeof m_data) {
            m_data[m_length++] = digits[--count];
        }
    }
    void AppendHex(uintptr_t value) {
        Append("0x");
        for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4) {
            const char digit[2] = {"0123456789abcdef"[(value >> shift) & 0xf], '\0'};
            Append(digit);
        }
    }
    void WriteTo(platform::CrashReportFile& file) {
        Append("\n");
        file.Write(m_data, m_length);
        m_length = 0;
    }

private:
    char m_data[256];
    size_t m_length = 0;
};

// "YYYY-MM-DD hh:mm:ss UTC" without gmtime, which is not safe in a signal handler.
void AppendUtcTime(CReportLine& line, time_t now) {
    int64_t seconds = static_cast<int64_t>(now);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01, in 400-year eras that start on 1 March.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    line.AppendDecimal(static_cast<uint64_t>(year), 4);
    line.Append("-");
    line.AppendDecimal(static_cast<uint64_t>(month), 2);
    line.Append("-");
    line.AppendDecimal(static_cast<uint64_t>(day), 2);
    line.Append(" ");
    line.AppendDecimal(static_cast<uint64_t>(rest / 3600), 2);
    line.Append(":");
    line.AppendDecimal(static_cast<uint64_t>(rest / 60 % 60), 2);
    line.Append(":");
    line.AppendDecimal(static_cast<uint64_t>(rest % 60), 2);
    line.Append(" UTC");
}

void WriteReport(const platform::CrashDescription& crash) {
    if (!g_haveReportPath) {
        return;
    }
    platform::CrashReportFile file;
    if (!file.Create(g_reportPath)) {
        return;
    }
    CReportLine line;
    line.Append(kVersionLine);
    line.Append("Signal: ");
    if (*crash.name) {
        line.Append(crash.name);
        line.Append(" (");
        line.Append(crash.what);
        line.Append(")");
    } else {
        line.AppendDecimal(crash.code);
    }
    line.WriteTo(file);
    if (crash.hasAddress) {
        line.Append("Address: ");
        line.AppendHex(crash.address);
        line.WriteTo(file);
    }
    line.Append("Time: ");
    AppendUtcTime(line, ::time(nullptr));
    line.WriteTo(file);
    line.Append("Process: ");
    line.AppendDecimal(platform::ProcessId());
    line.WriteTo(file);
    line.Append("Backtrace:");
    line.WriteTo(file);
    file.WriteBacktrace();
}

void OnCrash(const platform::CrashDescription& crash) {
    // A second crash while reporting (another thread, or the report itself) only dies.
    if (g_reporting.exchange(true)) {
        return;
    }
    // Half-written targets first: they are the user's litter, the report is ours.
    RemoveTemporaryFilesNow();
    WriteReport(crash);
}

}  // namespace

void InstallCrashHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string path = GetErrorReportFileName();
        if (path.size() < sizeof g_reportPath) {
            std::memcpy(g_reportPath, path.c_str(), path.size() + 1);
            g_haveReportPath = true;
        }
        platform::InstallCrashReporter(OnCrash);
        // Whoever installs crash reporting is the desktop program at its start: the same
        // moment decides what termination requests and the file-size limit do.
        InstallTemporaryFileCleanup();
        IgnoreFileSizeLimitSignal();
        g_installed = true;
    });
    platform::PrepareThreadForCrash();
}

void PrepareThreadForCrashReport() {
    if (g_installed) {
        platform::PrepareThreadForCrash();
    }
}
