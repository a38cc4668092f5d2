/*
 * Serialises each sink call and each sink change under one mutex made lazily behind an atomic
 * pointer, so g_Logger can be constant-initialised and used from any thread. A null event, or one
 * sent while no sink is attached, is dropped with -1.
 */
#include "base/trace/logger.h"

#include <utility>

constinit CLogger g_Logger;

std::mutex& CLogger::Lock() {
    std::mutex* mutex = m_mutex.load(std::memory_order_acquire);
    if (!mutex) {
        auto made = std::make_unique<std::mutex>();
        // Of two threads that meet here, the second takes the first one's mutex.
        if (m_mutex.compare_exchange_strong(mutex, made.get(), std::memory_order_acq_rel)) {
            mutex = made.release();
        }
    }
    return *mutex;
}

int CLogger::AddEvent(std::unique_ptr<TraceEvent> event) {
    std::lock_guard lock(Lock());
    if (m_pSink && event) {
        return m_pSink->AddEvent(std::move(event));
    }
    return -1;
}

int CLogger::AddEvent(TraceEvent* event) {
    return AddEvent(std::unique_ptr<TraceEvent>(event));
}

void CLogger::AttachSink(ITraceSink* sink) {
    std::lock_guard lock(Lock());
    m_pSink = sink;
}

void CLogger::DetachSink() {
    AttachSink(nullptr);
}

bool CLogger::HasSink() {
    std::lock_guard lock(Lock());
    return m_pSink != nullptr;
}
