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
#include "cli/clihelp.h"
#include "cli/cliports.h"
#include "cli/runwatch.h"
#include "cli/statscommand.h"

namespace {

// Pairs the shared UsageError with this program's usage text.
int UsageError(const std::string& message) {
    return ::UsageError(message, kCliUsage);
}

bool ReadFileText(const std::string& path, std::string& text) {
    // Binary mode keeps the bytes as they are, with no line-end translation.
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit, so only badbit marks a failed read.
    return !in.bad();
}

int CommandRun(std::vector<std::string> args) {
    // The flags are removed before ParseArguments runs, which would otherwise report them as
    // unknown options. A flag placed after "--" stays and counts as positional.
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
    // The lambdas capture locals by reference. They run only inside this call, so those locals are
    // still alive.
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
    // Exactly three positional texts are needed, in the order operation, source, target.
    if (positional.size() != 3) {
        return UsageError("run needs OPERATION SOURCE TARGET");
    }
    std::string clipboardText;
    // The clipboard file is read before anything else is set up, so an unreadable file is reported
    // as a usage error.
    if (haveClipboard && !ReadFileText(clipboardFile, clipboardText)) {
        return UsageError("cannot read the clipboard file " + clipboardFile);
    }

    // The program folder holds the default folder for temporary files, and the one a target
    // falls back to.
    if (!homeGiven) {
        // When --home was given, SetAppFolder already ran during parsing, and resolving the folder
        // again here would replace it.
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
    // This must come after `app` exists, because the default folder comes from app.GetTempFolder.
    // It must also come before the budget is moved into the run.
    DefaultTempFolder(budget, tempGiven, app.GetTempFolder());
    run.m_budget = std::move(budget);
    run.m_lineEnds = lineEnds;
    // The flag is cleared before the worker starts; its value after the run decides the exit
    // status.
    g_bOperationFailed = 0;
    {
        // The signal handler and the progress line live in this block only. They go out of scope
        // after the worker has joined and before the summary is printed.
        CStopOnSignals stopOnSignals(run);
        std::unique_ptr<CProgressLine> progress;
        // The progress line is drawn only when standard error is a terminal and --quiet was not
        // given.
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
        // A run stopped by a signal exits with 128 plus the signal number, so an interrupt by
        // signal 2 gives 130.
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
    // The program folder is resolved only when the default catalogue path is needed and --home did
    // not set it.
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
    // RenderCatalogueTree returns a tree even for a damaged file and reports the damage through
    // `problem`.
    const std::string tree = Printable(RenderCatalogueTree(bytes, problem));
    std::fwrite(tree.data(), 1, tree.size(), stdout);
    if (!problem.empty()) {
        // Standard output is flushed first, so the tree appears before the error message when both
        // go to one terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", Printable(CatalogueLoadMessage(path, problem)).c_str());
        return kExitFailed;
    }
    return kExitOk;
}

int RunCli(int argc, char* argv[]) {
    // The first argument is the program's own name and is dropped.
    std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
    if (!args.empty()) {
        args.erase(args.begin());
    }
    if (args.empty()) {
        return UsageError("no command given");
    }
    const std::string command = args.front();
    args.erase(args.begin());
    // Help is checked only in the command position, so "-h" after a command is parsed by that
    // command.
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s%s", kCliUsage, kCliHelp);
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
        // A bad_alloc raised anywhere inside a command ends up here and gives exit status 1.
        return RunCli(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("Not enough memory\n", stderr);
        return kExitFailed;
    }
}
