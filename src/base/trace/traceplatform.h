#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The two questions the trace log has to ask the operating system.

// A 32-bit id of the calling thread, as the system's tools show it (the kernel's thread id on
// Linux), so that log lines can be matched with a debugger or `top -H`.
uint32_t CurrentTraceThreadId();

// The system's own text for an error code, or nothing when the system has no message for it.
std::optional<std::string> SystemErrorText(int code);
