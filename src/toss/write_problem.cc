#include "toss/write_problem.h"

#include <cstring>

#include "common/log/log.h"

namespace tw::toss {

void ReportWriteProblem(Runtime& rt, std::string_view name, int err) {
  LogLine(rt, kSevError, {"Problem writing ", name, ": ", std::strerror(err)});
  Print(rt, "(error)");
}

}  // namespace tw::toss
