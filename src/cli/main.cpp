// vazeradav-cli: runs the engine's operations, statistics and catalogue without a display.

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/app/basedapp.h"
#include "base/app/programfolder.h"
#include "base/catalogue/catalogue.h"
#include "base/catalogue/texttreesink.h"
#include "base/fileutil/fileutil.h"
#include "base/io/linebuffer.h"
#include "base/io/tempfiles.h"
#include "base/platform/path.h"
#include "base/platform/system.h"
#include "base/runner/runner.h"
#include "cli/cliargs.h"
#include "cli/cliports.h"
#include "cli/runwatch.h"
#include "cli/statscommand.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  vazeradav-cli run [--answer TEXT]... [--clipboard-file FILE] [--home DIR] [--quiet]\n"
    "                    [--encoding NAME] [--legacy-encoding NAME] [--memory SIZE]\n"
    "                    [--temp DIR] [--line-ends crlf|lf|source] [--descending]\n"
    "                    [--locale NAME] OPERATION SOURCE TARGET\n"
    "  vazeradav-cli stats [--filter MODE,KIND,VALUE[,with]] [--command C]... [--html FILE]\n"
    "                      [--home DIR] [--encoding NAME] [--legacy-encoding NAME]\n"
    "                      [--memory SIZE] [--temp DIR]\n"
    "                      [--format csv|tsv|json [--symbols] [--sort amount|alphabet|length]\n"
    "                       [--top N]] FILE\n"
    "  vazeradav-cli catalogue [--home DIR] [FILE]\n"
    "  vazeradav-cli --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "run        runs one operation on SOURCE and TARGET. OPERATION is its exact name:\n"
    "             \"Quick Sort In Memory\", \"Quick Sort In Memory1\" (by length),\n"
    "             \"Quick Sort In Memory2\" (by words), \"Quick Sort In Memory3\" (by symbols),\n"
    "             \"Dedupe Strings\", \"Revert Strings\", \"Split Files\", \"Combine Files\",\n"
    "             \"Combine all Files\", \"Find\", \"Generate folders\", \"Copy to Clipboard\",\n"
    "             \"Dedupe Ignoring Case\", \"Dedupe Trimmed\", \"Dedupe Keep Last\",\n"
    "             \"Unique Lines Only\", \"Duplicate Lines Only\", \"Count Lines\",\n"
    "             \"Subtract File\", \"Intersect Files\" (the second file is the next --answer),\n"
    "             \"Trim Lines\", \"Remove Empty Lines\",\n"
    "             \"Sort Ignoring Case\", \"Sort Natural\", \"Sort Numeric\", \"Sort By Locale\",\n"
    "             \"Sort By Field\" (asks a separator and a field number), \"Shuffle Lines\"\n"
    "             (asks a seed).\n"
    "           Each question the operation asks takes the next --answer; with none left it\n"
    "           is cancelled. Messages are printed as \"[caption] text\".\n"
    "           --clipboard-file FILE   the text \"Copy to Clipboard\" finds on the clipboard\n"
    "           --quiet   no progress and no summary on standard error (progress is shown\n"
    "                     only when standard error is a terminal)\n"
    "           --memory SIZE   the memory the run may use, as sort -S takes it: a number\n"
    "                     with K, M, G or T (no unit: K) or % of the physical memory\n"
    "                     (\"512M\", \"2G\", \"50%\"); default half the physical memory\n"
    "           --temp DIR   the folder for the run's temporary files (default: Temp in the\n"
    "                     program folder)\n"
    "           --line-ends crlf|lf|source   the line ends of every target: CR LF, LF, or\n"
    "                     those of the source's first line (default: each operation's own)\n"
    "           --descending   every sort puts the greatest first; equal keys keep their\n"
    "                     file order, as with sort -s -r\n"
    "           --locale NAME   the locale whose order \"Sort By Locale\" follows (de, sv_SE,\n"
    "                     en_US ...); default the system's\n"
    "           Ctrl+C (SIGINT) or SIGTERM stops the run: targets stay as they were.\n"
    "stats      prints the statistics of FILE and writes the HTML report. Each --command is\n"
    "           a click on a report link: 0 on alphabet, 1 on amount, 2 filter, 3 cancel\n"
    "           filter. --filter gives the settings of the next filter: MODE more, less or\n"
    "           without; KIND word or number; VALUE the text; \",with\" ticks \"with this\".\n"
    "           --html FILE   where the report goes (default: Stat.html in the program folder)\n"
    "           --memory SIZE, --temp DIR   as for run: a file beyond SIZE is counted as it\n"
    "                     is read, with only its distinct words in memory\n"
    "           --format csv|tsv|json   prints the words as a table with a header row instead\n"
    "                     of the summary: word, count (every occurrence, also inside longer\n"
    "                     words, as the report counts), whole_count (as a word of its own),\n"
    "                     share (% of all words), length, rank; the report is written only\n"
    "                     when --html names it. --symbols: the symbols instead (symbol, count,\n"
    "                     share, rank). --sort amount|alphabet|length orders the rows (default:\n"
    "                     as listed, or as --command left them); --top N keeps the first N.\n"
    "catalogue  prints the operations tree of a Tools.xml (default: the program folder's).\n"
    "           A file that does not read whole prints what the window would show of it\n"
    "           and fails with the reason.\n"
    "--home DIR uses DIR as the program folder.\n"
    "--encoding NAME   reads the sources of run and the FILE of stats in NAME (UTF-8,\n"
    "           UTF-16LE, windows-1251, KOI8-R ... any name ICU knows) instead of the\n"
    "           detected encoding; targets are written in it too.\n"
    "--legacy-encoding NAME   the code page detection falls back to when a text is neither\n"
    "           Unicode nor recognised (default windows-1252).\n"
    "\n"
    "Exit status: 0 success, 1 the operation failed, 2 usage error, 130 or 143 a run stopped\n"
    "by SIGINT or SIGTERM.\n";

int UsageError(const std::string& message) {
    return ::UsageError(message, kUsage);
}

bool ReadFileText(const std::string& path, std::string& text) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int CommandRun(std::vector<std::string> args) {
    const bool quiet = TakeFlag(args, "--quiet");
    const bool descending = TakeFlag(args, "--descending");
    std::string locale;
    std::deque<std::string> answers;
    std::string clipboardFile;
    bool haveClipboard = false;
    bool homeGiven = false;
    TextReadOptions textOptions;
    CRunBudget budget;
    bool tempGiven = false;
    LineEndChoice lineEnds = LineEndChoice::Own;
    std::vector<std::string> positional;
    const auto error = ParseArguments(args,
                                      {{"--answer", "--answer needs a value",
                                        [&](const std::string& value) {
                                            answers.push_back(value);
                                            return std::optional<std::string>();
                                        }},
                                       {"--clipboard-file", "--clipboard-file needs a file",
                                        [&](const std::string& value) {
                                            clipboardFile = value;
                                            haveClipboard = true;
                                            return std::optional<std::string>();
                                        }},
                                       {"--locale", "--locale needs a name",
                                        [&](const std::string& value) {
                                            locale = value;
                                            return std::optional<std::string>();
                                        }},
                                       HomeOption(homeGiven),
                                       EncodingOption(textOptions),
                                       LegacyEncodingOption(textOptions),
                                       MemoryOption(budget),
                                       TempOption(budget, tempGiven),
                                       LineEndsOption(lineEnds)},
                                      positional);
    if (error) {
        return UsageError(*error);
    }
    if (positional.size() != 3) {
        return UsageError("run needs OPERATION SOURCE TARGET");
    }
    std::string clipboardText;
    if (haveClipboard && !ReadFileText(clipboardFile, clipboardText)) {
        return UsageError("cannot read the clipboard file " + clipboardFile);
    }

    // The program folder holds the default folder for temporary files, and the one a target
    // falls back to.
    if (!homeGiven) {
        ResolveProgramFolder();
    }

    CCliDialogs dialogs(std::move(answers));
    CCliClipboard clipboard(std::move(clipboardText));
    CBasedApp app;
    app.SetUserDialogs(&dialogs);
    app.SetClipboard(&clipboard);

    CProgressRun run;
    run.m_strOperation = positional[0];
    run.m_strSource = positional[1];
    run.m_strTarget = positional[2];
    run.m_textOptions = std::move(textOptions);
    run.m_bDescending = descending;
    run.m_strLocale = locale;
    DefaultTempFolder(budget, tempGiven, app.GetTempFolder());
    run.m_budget = std::move(budget);
    run.m_lineEnds = lineEnds;
    g_bOperationFailed = 0;
    {
        CStopOnSignals stopOnSignals(run);
        std::unique_ptr<CProgressLine> progress;
        if (!quiet && platform::StandardErrorIsTerminal()) {
            progress = std::make_unique<CProgressLine>(run, stderr);
        }
        CProgressThread worker(&run);
        worker.Start();
        worker.Join();
    }
    if (!quiet && !run.m_strSummary.empty()) {
        std::fprintf(stderr, "%s\n", Printable(run.m_strSummary).c_str());
    }
    if (run.m_bStopped && CStopOnSignals::Received() != 0) {
        return 128 + CStopOnSignals::Received();
    }
    return g_bOperationFailed ? kExitFailed : kExitOk;
}

int CommandCatalogue(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    bool homeGiven = false;
    if (const auto error = ParseArguments(args, {HomeOption(homeGiven)}, positional)) {
        return UsageError(*error);
    }
    if (positional.size() > 1) {
        return UsageError("catalogue takes at most one FILE");
    }
    if (!homeGiven && positional.empty()) {
        ResolveProgramFolder();
    }
    const std::string path =
        positional.empty() ? GetAppFolder() + kCatalogueFileName : positional.front();
    std::string bytes;
    std::string reason;
    if (!ReadCatalogueFile(path, bytes, reason)) {
        std::fprintf(stderr, "%s\n", Printable(CatalogueLoadMessage(path, reason)).c_str());
        return kExitFailed;
    }
    // What the main window would show, even of a damaged file; but only a file read whole
    // counts as a success.
    std::string problem;
    const std::string tree = Printable(RenderCatalogueTree(bytes, problem));
    std::fwrite(tree.data(), 1, tree.size(), stdout);
    if (!problem.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", Printable(CatalogueLoadMessage(path, problem)).c_str());
        return kExitFailed;
    }
    return kExitOk;
}

int RunCli(int argc, char* argv[]) {
    std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
    if (!args.empty()) {
        args.erase(args.begin());
    }
    if (args.empty()) {
        return UsageError("no command given");
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s%s", kUsage, kHelp);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("vazeradav-cli %s\n", VAZERADAV_VERSION);
        return kExitOk;
    }
    if (command == "run") {
        return CommandRun(args);
    }
    if (command == "catalogue") {
        return CommandCatalogue(args);
    }
    if (command == "stats") {
        return CommandStats(args);
    }
    return UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char* argv[]) {
    IgnoreFileSizeLimitSignal();
    platform::PrepareStandardStreams();
    // Whatever could not get its memory, deep inside any command, ends the program with a
    // message rather than an abort.
    try {
        return RunCli(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("Not enough memory\n", stderr);
        return kExitFailed;
    }
}
