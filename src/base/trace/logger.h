#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "base/trace/traceevent.h"

// Where the logger delivers events: the log window's trace list. The logger calls it under its
// lock, one event at a time, from whichever thread recorded the event. So a sink must never wait
// for another thread that may record an event itself (the GUI thread, say): a GUI adapter queues
// events from other threads instead of blocking on them.
class ITraceSink {
public:
    virtual ~ITraceSink() = default;
    // Takes the event; returns the index of its new list entry, or -1 when it was dropped.
    virtual int AddEvent(std::unique_ptr<TraceEvent> event) = 0;
};

// The one entry point for recording trace events; any thread may call it. Whether to record at
// all (`g_bEnableLog`) is the caller's business.
class CLogger final {
public:
    constexpr CLogger() = default;
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Hands the event to the attached sink and returns its result. Without a sink the event is
    // deleted and -1 returned.
    int AddEvent(std::unique_ptr<TraceEvent> event);
    // The same, taking ownership of a raw pointer (which may be null).
    int AddEvent(TraceEvent* event);

    // Once DetachSink (or AttachSink with another sink) returns, no thread is inside the old
    // sink any more, so it may be destroyed.
    void AttachSink(ITraceSink* sink);
    void DetachSink();
    bool HasSink();

private:
    // The lock, made on first use: a mutex cannot be constant-initialised everywhere (MinGW's
    // is not), and the logger must be, so that it exists before any other object of the program
    // is constructed, whatever order the static objects start in. It is never freed, so that
    // the destructors of static objects may still record events at exit.
    std::mutex& Lock();

    std::atomic<std::mutex*> m_mutex{nullptr};
    ITraceSink* m_pSink = nullptr;
};

// Constant-initialised, so it exists before any other object of the program is constructed.
extern CLogger g_Logger;
