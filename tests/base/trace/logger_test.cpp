/*
 * Tests the global logger g_Logger, which passes events to at most one attached sink, here a
 * CTraceList. Without a sink, AddEvent deletes the event and returns -1; with one, it returns the
 * index the sink assigned. Every sink is attached through ScopedSink, so none leaks into later
 * tests, and the first test asserts that no sink is present.
 */
#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/trace/logger.h"
#include "base/trace/tracelist.h"

namespace {

// Attaches a sink to the global logger for one test and always detaches it again.
class ScopedSink final {
public:
    // g_Logger is global, so the destructor's detach keeps a sink that goes out of scope from
    // outliving its test.
    explicit ScopedSink(ITraceSink* sink) { g_Logger.AttachSink(sink); }
    ~ScopedSink() { g_Logger.DetachSink(); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;
};

// Counts destructions, to see that discarded events are really deleted.
class CountedComment final : public TraceComment {
public:
    // Index -1 marks an unindexed event; the counter is held by reference so the test can observe
    // the deletion.
    CountedComment(int& destroyed) : TraceComment(-1, "counted"), m_destroyed(destroyed) {}
    ~CountedComment() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST(Logger, EventsWithoutSinkAreDiscardedButUseUpSerials) {
    ASSERT_FALSE(g_Logger.HasSink());
    int destroyed = 0;
    auto* early = new CountedComment(destroyed);
    const uint32_t earlySerial = early->GetSerial();
    // In the raw-pointer overload the logger takes ownership and, with no sink, deletes the event
    // at once.
    EXPECT_EQ(g_Logger.AddEvent(early), -1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(g_Logger.AddEvent(std::make_unique<TraceError>(-1, "also lost")), -1);
    // A null event returns -1 and, as the serial check below shows, uses up no serial.
    EXPECT_EQ(g_Logger.AddEvent(static_cast<TraceEvent*>(nullptr)), -1);

    CTraceList list;
    {
        ScopedSink sink(&list);
        EXPECT_EQ(g_Logger.AddEvent(std::make_unique<TraceComment>(-1, "kept")), 0);
        EXPECT_EQ(g_Logger.AddEvent(std::make_unique<TraceComment>(-1, "kept too")), 1);
        EXPECT_EQ(g_Logger.AddEvent(nullptr), -1);
    }
    ASSERT_EQ(list.GetCount(), 2);
    // Serials are taken at construction, not on acceptance: "also lost" used earlySerial + 1, so
    // "kept" gets earlySerial + 2.
    EXPECT_EQ(list.GetEvent(0).GetSerial(), earlySerial + 2);
    EXPECT_EQ(list.GetEvent(0).GetText(), "kept");

    EXPECT_EQ(g_Logger.AddEvent(std::make_unique<TraceComment>(-1, "after detach")), -1);
    EXPECT_EQ(list.GetCount(), 2);
}

// Eight threads add 10000 events each at the same time. Every index from 0 to 79999 must come back
// exactly once, rising within each thread.
TEST(Logger, ConcurrentEventsAreAllKeptWithDistinctSerials) {
    constexpr int kThreads = 8;
    constexpr int kEventsPerThread = 10000;
    CTraceList list;
    std::vector<std::vector<int>> indices(kThreads);
    {
        ScopedSink sink(&list);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &indices] {
                indices[t].reserve(kEventsPerThread);
                for (int i = 0; i < kEventsPerThread; ++i) {
                    indices[t].push_back(
                        g_Logger.AddEvent(std::make_unique<TraceFormatComment>(-1, "%d/%d", t, i)));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    ASSERT_EQ(list.GetCount(), kThreads * kEventsPerThread);
    std::vector<int> allIndices;
    for (const std::vector<int>& perThread : indices) {
        // Each thread's events keep their order in the list.
        EXPECT_TRUE(std::ranges::is_sorted(perThread));
        allIndices.insert(allIndices.end(), perThread.begin(), perThread.end());
    }
    std::ranges::sort(allIndices);
    // Once sorted, each index equals its position, which rules out gaps and repeats.
    for (int i = 0; i < static_cast<int>(allIndices.size()); ++i) {
        ASSERT_EQ(allIndices[i], i);
    }
    std::set<uint32_t> serials;
    std::set<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) {
        serials.insert(list.GetEvent(i).GetSerial());
        // Each text "t/i" is unique, so 80000 distinct texts show that no event was lost or
        // duplicated.
        texts.insert(list.GetEvent(i).GetText());
    }
    EXPECT_EQ(serials.size(), static_cast<size_t>(kThreads * kEventsPerThread));
    EXPECT_EQ(texts.size(), static_cast<size_t>(kThreads * kEventsPerThread));
}

}  // namespace
