#include "base/trace/logger.h"

#include <utility>

constinit CLogger g_Logger;

int CLogger::AddEvent(std::unique_ptr<TraceEvent> event) {
    std::lock_guard lock(m_mutex);
    if (m_pSink && event) {
        return m_pSink->AddEvent(std::move(event));
    }
    return -1;
}

int CLogger::AddEvent(TraceEvent* event) {
    return AddEvent(std::unique_ptr<TraceEvent>(event));
}

void CLogger::AttachSink(ITraceSink* sink) {
    std::lock_guard lock(m_mutex);
    m_pSink = sink;
}

void CLogger::DetachSink() {
    AttachSink(nullptr);
}

bool CLogger::HasSink() {
    std::lock_guard lock(m_mutex);
    return m_pSink != nullptr;
}
