#pragma once
// Guarded allocation: failures are reported here, in the log and on the
// console, and returned as none; the caller decides what they mean.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/runtime.h"

namespace tw {

// A block of bytes, or null after printing "\a\r\nError in malloc()",
// logging '-' "Error in malloc()" and the memory report.
std::unique_ptr<uint8_t[]> SafeMalloc(Runtime& rt, size_t bytes);

// A copy of text, or none after logging '-' "Error in strdup()", printing
// "\a\r\nError in strdup()\r\n" and the memory report.
std::optional<std::string> SafeStrdup(Runtime& rt, std::string_view text);

// Logs the free memory as two '@' lines.
void ReportMemory(Runtime& rt);

// The memory report of an allocation failure: written even without -D;
// debug mode is as before afterwards.
void ReportMemoryForced(Runtime& rt);

// Reports an allocation failure the way SafeMalloc does. Programs call it
// for std::bad_alloc caught at their top.
void ReportOutOfMemory(Runtime& rt);

}  // namespace tw
