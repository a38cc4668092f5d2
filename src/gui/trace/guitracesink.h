#pragma once

#include <QObject>

#include <deque>
#include <memory>
#include <mutex>

#include "base/trace/logger.h"

class CTraceList;

// Connects `g_Logger` to the log window's trace list. Events recorded on the GUI thread go
// straight into the list; events of other threads wait in a queue that the GUI thread empties
// on its next turn. Nothing here ever waits for the GUI thread: the logger calls the sink
// under its lock, and a thread that waited there for the GUI thread would deadlock as soon as
// the GUI thread recorded an event itself.
class CGuiTraceSink final : public QObject, public ITraceSink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CGuiTraceSink)

public:
    // The sink belongs to the thread it is created on, which must be the list's (the GUI
    // thread).
    explicit CGuiTraceSink(CTraceList& list);
    // Detaches from the logger first; events still queued are dropped with the sink.
    ~CGuiTraceSink() override;

    void Attach();
    void Detach();
    bool IsAttached() const { return m_bAttached; }

    // Returns the new entry's index for an event of the GUI thread; -1 for an event of another
    // thread, whose place in the list is only known once the GUI thread has taken it.
    int AddEvent(std::unique_ptr<TraceEvent> event) override;

    // Moves the queued events of other threads into the list, in the order they were recorded.
    void DeliverPending();

private:
    CTraceList& m_list;
    bool m_bAttached = false;
    std::mutex m_mutex;
    std::deque<std::unique_ptr<TraceEvent>> m_pending;
    bool m_bDeliveryPosted = false;
};
