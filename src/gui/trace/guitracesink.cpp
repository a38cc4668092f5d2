#include "gui/trace/guitracesink.h"

#include <QThread>

#include <utility>

#include "base/trace/tracelist.h"

CGuiTraceSink::CGuiTraceSink(CTraceList& list) : m_list(list) {}

CGuiTraceSink::~CGuiTraceSink() {
    Detach();
}

void CGuiTraceSink::Attach() {
    g_Logger.AttachSink(this);
    m_bAttached = true;
}

void CGuiTraceSink::Detach() {
    if (m_bAttached) {
        // Returns only once no thread is inside AddEvent any more.
        g_Logger.DetachSink();
        m_bAttached = false;
    }
}

int CGuiTraceSink::AddEvent(std::unique_ptr<TraceEvent> event) {
    if (!event) {
        return -1;
    }
    if (QThread::currentThread() == thread()) {
        // Whatever other threads recorded before comes first.
        DeliverPending();
        return m_list.AddEvent(std::move(event));
    }
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(event));
    if (!m_bDeliveryPosted) {
        // Posting never waits; one delivery takes everything queued until it runs.
        m_bDeliveryPosted = true;
        QMetaObject::invokeMethod(this, &CGuiTraceSink::DeliverPending, Qt::QueuedConnection);
    }
    return -1;
}

void CGuiTraceSink::DeliverPending() {
    std::deque<std::unique_ptr<TraceEvent>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_pending);
        m_bDeliveryPosted = false;
    }
    for (std::unique_ptr<TraceEvent>& event : batch) {
        m_list.AddEvent(std::move(event));
    }
}
