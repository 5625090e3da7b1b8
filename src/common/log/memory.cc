#include "common/log/memory.h"

#include <new>

#include "common/log/log.h"
#include "common/text/format.h"

namespace tw {

void ReportMemory(Runtime& rt) {
  unsigned long long free = rt.platform.MemAvailable();
  LogLine(rt, kSevDebug, {Format("Core remaining = %llu bytes.", free)});
  LogLine(rt, kSevDebug, {Format("Far Core remaining = %llu bytes.", free)});
}

void ReportMemoryForced(Runtime& rt) {
  bool saved = rt.cfg.debugMode;
  rt.cfg.debugMode = true;
  ReportMemory(rt);
  rt.cfg.debugMode = saved;
}

void ReportOutOfMemory(Runtime& rt) {
  Print(rt, "\a\r\nError in malloc()");
  LogLine(rt, kSevError, {"Error in malloc()"});
  ReportMemoryForced(rt);
}

std::unique_ptr<uint8_t[]> SafeMalloc(Runtime& rt, size_t bytes) {
  auto block = rt.platform.Allocate(bytes);
  if (!block) ReportOutOfMemory(rt);
  return block;
}

std::optional<std::string> SafeStrdup(Runtime& rt, std::string_view text) {
  try {
    return std::string(text);
  } catch (const std::bad_alloc&) {
    LogLine(rt, kSevError, {"Error in strdup()"});
    Print(rt, "\a\r\nError in strdup()\r\n");
    ReportMemoryForced(rt);
    return std::nullopt;
  }
}

}  // namespace tw
