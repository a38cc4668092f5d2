/*
 * Runs the stats subcommand. It parses the options into filter settings, report commands, table
 * options and read options, then builds the statistics for one file. After that it replays the
 * report commands in order and prints either a summary or a word or symbol table. Each --command
 * keeps the --filter in effect when it was parsed, and CCliFilterDialog stands in for the filter
 * dialog, handing that filter over once per command. The report file is rewritten after each
 * command only when a report is wanted; otherwise the commands just change the statistics before
 * the table is written.
 */
#include "cli/statscommand.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "base/app/basedapp.h"
#include "base/app/programfolder.h"
#include "base/fileutil/fileutil.h"
#include "base/stats/statistics.h"
#include "base/stats/statstable.h"
#include "base/text/encoding.h"
#include "cli/cliargs.h"
#include "cli/cliports.h"

namespace {

constexpr const char* kStatsUsage =
    "Usage:\n"
    "  vazeradav-cli stats [--filter MODE,KIND,VALUE[,with]] [--command C]... [--html FILE]\n"
    "                      [--home DIR] [--encoding NAME] [--legacy-encoding NAME]\n"
    "                      [--memory SIZE] [--temp DIR]\n"
    "                      [--format csv|tsv|json [--symbols] [--sort amount|alphabet|length]\n"
    "                       [--top N]] FILE\n"
    "  MODE: more, less or without; KIND: word or number; C: 0 on alphabet, 1 on amount,\n"
    "  2 filter, 3 cancel filter.\n";

// Passes the stats usage text along with the message, so every usage error of this command shows
// the same help.
int UsageError(const std::string& message) {
    return ::UsageError(message, kStatsUsage);
}

// Accepts only a whole decimal number above zero: from_chars must use up every character, so
// "12x", " 12", "+3", "-1" and "0" are all refused.
bool ParseCount(const std::string& text, size_t& count) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && stop == end && count > 0;
}

// MODE,KIND,VALUE[,with]. The value is everything after the second comma, so a trailing
// ",with" is always the check box.
std::optional<CFilterSettings> ParseFilter(const std::string& text) {
    const size_t first = text.find(',');
    // Without a first comma, second stays npos and the text is refused, so both commas must be
    // present.
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    const std::string mode = text.substr(0, first);
    const std::string kind = text.substr(first + 1, second - first - 1);
    CFilterSettings settings;
    // Mode and kind names are matched exactly, so "More" or " more" are refused.
    if (mode == "more") {
        settings.m_nMode = CFilterSettings::kModeMore;
    } else if (mode == "less") {
        settings.m_nMode = CFilterSettings::kModeLess;
    } else if (mode == "without") {
        settings.m_nMode = CFilterSettings::kModeWithout;
    } else {
        return std::nullopt;
    }
    if (kind == "word") {
        settings.m_nKind = CFilterSettings::kKindWord;
    } else if (kind == "number") {
        settings.m_nKind = CFilterSettings::kKindNumber;
    } else {
        return std::nullopt;
    }
    // For "more,word,a,b,with" the mode is "more", the kind "word" and the value first "a,b,with";
    // the suffix check below strips ",with", leaving "a,b" with m_bWithThis set.
    settings.m_strValue = text.substr(second + 1);
    constexpr std::string_view kWith = ",with";
    // The size check keeps compare's start position inside the string, since a value shorter than
    // ",with" cannot end in it.
    if (settings.m_strValue.size() >= kWith.size() &&
        settings.m_strValue.compare(settings.m_strValue.size() - kWith.size(), kWith.size(),
                                    kWith) == 0) {
        settings.m_strValue.resize(settings.m_strValue.size() - kWith.size());
        settings.m_bWithThis = true;
    }
    return settings;
}

// Fills the filter dialog once from the command line. Nobody can correct a value that did not
// pass, so a second showing is a cancel; so is a filter command without --filter before it.
class CCliFilterDialog final : public IFilterDialog {
public:
    // Called before each report command with that command's filter, possibly none; it re-arms the
    // single showing for the new command.
    void Offer(std::optional<CFilterSettings> settings) {
        m_offered = std::move(settings);
        m_shown = false;
    }
    bool Run(CFilterSettings& settings) override {
        // No filter was given before this command, or it was already handed over once for it: the
        // statistics see a cancel.
        if (!m_offered || m_shown) {
            return false;
        }
        m_shown = true;
        settings = *m_offered;
        return true;
    }

private:
    std::optional<CFilterSettings> m_offered;
    bool m_shown = false;
};

struct CReportCommand {
    std::string command;
    std::optional<CFilterSettings> filter;  // the last --filter given before it
};

// Prints plain counts; the filtered-word line appears only while a filter is active after the
// commands ran, and the encoding lines only when the text info is available.
void PrintSummary(const CStatistics& stats) {
    std::printf("Lines: %d\n", stats.GetLines());
    std::printf("Symbols: %d\n", stats.GetSymbolCount());
    std::printf("Words: %lld\n", static_cast<long long>(stats.GetWordCount()));
    if (stats.IsFiltered()) {
        std::printf("Filtered Words: %zu\n", stats.GetFilterWords().size());
    }
    std::printf("Max Length: %lld\n", static_cast<long long>(stats.GetMaxLength()));
    std::printf("Min Length: %lld\n", static_cast<long long>(stats.GetMinLength()));
    std::printf("Mid Length: %lld\n", static_cast<long long>(stats.GetMidLength()));
    // The encoding the statistics were read in: the one fixed, or the one detected.
    if (TextFileInfo info; stats.GetTextInfo(info)) {
        std::printf("Encoding: %s%s\n", info.encoding.name.c_str(),
                    info.encoding.markSize > 0 ? " with byte-order mark" : "");
        std::printf("Line ends: %s\n", LineEndsName(info.lineEnds));
    }
}

}  // namespace

int CommandStats(std::vector<std::string> args) {
    const bool symbols = TakeFlag(args, "--symbols");
    std::optional<CTableOptions> table;
    std::vector<CReportCommand> commands;
    std::optional<CFilterSettings> filter;
    std::string html;
    bool homeGiven = false;
    TextReadOptions textOptions;
    CRunBudget budget;
    bool tempGiven = false;
    TableOrder order = TableOrder::AsListed;
    // Zero stands for "not given": ParseCount refuses 0, so any value here above zero came from
    // --top.
    size_t top = 0;
    std::vector<std::string> positional;
    const auto error = ParseArguments(
        args,
        {{"--filter", "--filter needs MODE,KIND,VALUE",
          [&](const std::string& value) -> std::optional<std::string> {
              // A later --filter replaces an earlier one; a bad one clears it, but the error then
              // ends parsing anyway.
              filter = ParseFilter(value);
              if (!filter) {
                  return "--filter needs MODE,KIND,VALUE[,with] with MODE more, less or without "
                         "and KIND word or number: " +
                         value;
              }
              return std::nullopt;
          }},
         {"--command", "--command needs a value",
          [&](const std::string& value) {
              // Copies the filter in effect now, so a --filter given later does not change this
              // command's filter.
              commands.push_back({value, filter});
              return std::optional<std::string>();
          }},
         {"--html", "--html needs a file",
          [&](const std::string& value) -> std::optional<std::string> {
              if (value.empty()) {
                  return "--html needs a file";
              }
              html = value;
              return std::nullopt;
          }},
         {"--format", "--format needs csv, tsv or json",
          [&](const std::string& value) -> std::optional<std::string> {
              // The first --format creates the table options; from here on their presence means a
              // table was asked for, and a repeated --format only changes the format.
              if (!table) {
                  table.emplace();
              }
              if (!ParseTableFormat(value, table->format)) {
                  return "--format needs csv, tsv or json: " + value;
              }
              return std::nullopt;
          }},
         {"--sort", "--sort needs amount, alphabet or length",
          [&](const std::string& value) -> std::optional<std::string> {
              if (!ParseTableOrder(value, order)) {
                  return "--sort needs amount, alphabet or length: " + value;
              }
              return std::nullopt;
          }},
         {"--top", "--top needs a number",
          [&](const std::string& value) -> std::optional<std::string> {
              if (!ParseCount(value, top)) {
                  return "--top needs a number above 0: " + value;
              }
              return std::nullopt;
          }},
         HomeOption(homeGiven),
         EncodingOption(textOptions),
         LegacyEncodingOption(textOptions),
         MemoryOption(budget),
         TempOption(budget, tempGiven)},
        positional);
    if (error) {
        return UsageError(*error);
    }
    if (positional.size() != 1) {
        return UsageError("stats needs exactly one FILE");
    }
    // For example "--top 5 FILE" without --format is refused, since top, order and symbols only
    // shape a table.
    if (!table && (symbols || top > 0 || order != TableOrder::AsListed)) {
        return UsageError("--symbols, --sort and --top go with --format");
    }
    if (table) {
        table->order = order;
        table->top = top;
    }
    // A table goes to standard output; the report is written only when --html asks for it too.
    const bool report = !table || !html.empty();
    // The program folder is resolved only when neither --home nor --html was given.
    if (!homeGiven && html.empty()) {
        ResolveProgramFolder();
    }

    CCliDialogs dialogs({});
    CBasedApp app;
    DefaultTempFolder(budget, tempGiven, app.GetTempFolder());
    app.SetUserDialogs(&dialogs);
    CCliFilterDialog filterDialog;
    // Every setting is handed to the statistics before BuildStatistics runs.
    CStatistics stats(positional.front());
    stats.SetFilterDialog(&filterDialog);
    stats.SetReportPath(html);
    stats.SetReadOptions(std::move(textOptions));
    stats.SetRunBudget(std::move(budget));

    // On a failed build nothing is written and no command runs; the error text goes through
    // Printable before it reaches stderr.
    if (!stats.BuildStatistics()) {
        std::fprintf(stderr, "%s\n", Printable(stats.GetBuildError()).c_str());
        return kExitFailed;
    }
    // With no report, written starts true. Otherwise the first report must be written, and the
    // loop stops at the first failed write, skipping the remaining commands.
    bool written = !report || stats.WriteReport();
    for (size_t k = 0; written && k < commands.size(); ++k) {
        // Each command gets the filter that preceded it, and at most one showing of it.
        filterDialog.Offer(commands[k].filter);
        if (report) {
            // Only WriteFailed counts as a failure; any other result lets the next command run.
            written = stats.OnReportCommand(commands[k].command) !=
                      CStatistics::CommandResult::WriteFailed;
        } else {
            // Without a report the commands still change the statistics that the table is built
            // from.
            stats.ApplyReportCommand(commands[k].command);
        }
    }
    if (!table) {
        PrintSummary(stats);
        // The summary is printed even after a failed write; only the exit status reports it.
        return written ? kExitOk : kExitFailed;
    }
    const TextSink out = [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    };
    if (symbols) {
        WriteSymbolTable(stats, *table, out);
    } else {
        WriteWordTable(stats, *table, out);
    }
    // fflush pushes out the buffered table, and ferror also catches earlier failed fwrite calls,
    // which the sink does not check.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Can't write the table to standard output\n");
        return kExitFailed;
    }
    // A table written in full still gives a failure status when the report could not be written.
    return written ? kExitOk : kExitFailed;
}
