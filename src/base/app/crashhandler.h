#pragma once

// Crash reporting: when the program dies of SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT (on
// Windows: of an unhandled exception or an abort), a report (the signal or exception, the
// program's version, the time and a backtrace) is written to GetErrorReportFileName(), where the
// error report viewer finds it; then the process ends as if there had been no handler.

// Installs the handlers on the first call: the report's file name is fixed then (from the
// temporary folder of that moment). A crash removes the target writer's named temporary files
// before the report is written. The first call also makes SIGTERM, SIGINT and SIGHUP remove
// them (InstallTemporaryFileCleanup) and lets a write beyond the file-size limit fail instead of
// killing the program (IgnoreFileSizeLimitSignal). Every call also gives the calling thread an
// alternate signal stack (a stack guarantee on Windows), so that a stack overflow of that thread is
// reported too; call it once at start-up and again at the start of each worker thread. Harmless to
// call more often.
void InstallCrashHandler();

// For a new worker thread: gives it its signal stack when the program installed the handlers,
// and does nothing otherwise (the CLI and the tests leave crashes to the system and the
// sanitizers).
void PrepareThreadForCrashReport();
