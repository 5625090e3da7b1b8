#pragma once
// The one report of a write that did not reach the disk.

#include <string_view>

#include "common/runtime.h"

namespace tw::toss {

// Logs '-' "Problem writing <name>: <system text for err>" and shows
// "(error)" on the console, as a failed open is shown.
void ReportWriteProblem(Runtime& rt, std::string_view name, int err);

}  // namespace tw::toss
