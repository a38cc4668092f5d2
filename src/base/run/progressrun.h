#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "base/run/lineendchoice.h"
#include "base/run/runbudget.h"
#include "base/run/runcontrol.h"
#include "base/text/encoding.h"

// The record of one run: what the progress dialog hands its worker, and what the worker hands
// back.
class CProgressRun {
public:
    std::string m_strCaption;
    std::string m_strSource;
    std::string m_strTarget;
    std::string m_strOperation;  // the catalogue node's "operation" text
    // The label the user picked the operation by (the catalogue node's "name"); empty when
    // the operation was named directly.
    std::string m_strLabel;
    // The encoding the sources are read in: fixed by the user, or detected.
    TextReadOptions m_textOptions;
    // The memory the run may use and where its temporary files go.
    CRunBudget m_budget;
    // Answers to the run's questions, given before it starts and taken in order; a question
    // beyond them is asked.
    std::deque<std::string> m_answers;
    // The line ends of the targets, when the user chose them for every operation.
    LineEndChoice m_lineEnds = LineEndChoice::Own;
    std::atomic<int32_t> m_bFinished{0};
    // Stop requests and progress, from the front end to the worker and back.
    CRunControl m_control;
    // Set when the run ended because it was asked to stop.
    std::atomic<bool> m_bStopped{false};
    // One line about what a successful run did, for the status bar and the trace log; written
    // by the worker before m_bFinished is set.
    std::string m_strSummary;
    // One line about what made a failed run fail ("Sort lines by length (Quick Sort In Memory1)
    // failed: Can't open file /x/y: Permission denied"); written by the worker before
    // m_bFinished is set.
    std::string m_strFailure;
    // Where the run's time comes from; null: the system's steady clock.
    const IRunClock* m_pClock = nullptr;
    // The sorts put the greatest keys first; lines with equal keys still keep their file order.
    bool m_bDescending = false;
    // The locale whose collation "Sort By Locale" follows, as ICU names it; empty: the system's.
    std::string m_strLocale;

    // What the user knows the run by: the label picked, followed by the operation's name in
    // brackets where the two differ ("Sort lines by length (Quick Sort In Memory1)").
    std::string Title() const {
        if (m_strLabel.empty() || m_strLabel == m_strOperation) {
            return m_strOperation;
        }
        return m_strLabel + " (" + m_strOperation + ")";
    }
};
