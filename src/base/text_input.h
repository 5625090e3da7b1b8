#pragma once
// The standard input of a TWBase run: where post reads a text given as
// "--file -" or piped in.

#include <cstddef>
#include <string>

#include "common/platform/status.h"

namespace tw::base {

class TextInput {
 public:
  virtual ~TextInput() = default;
  // True when the input is a terminal. A text is then read from it only
  // when asked for with "--file -"; otherwise a run without --text or
  // --file takes whatever the input holds.
  virtual bool IsTerminal() = 0;
  // The bytes up to the input's end, but at most max of them (a caller
  // that gets max bytes knows there may be more). A failed read gives its
  // errno and what was being read; what was read before it is dropped.
  virtual Result<std::string> Read(size_t max) = 0;
};

// The process's standard input (descriptor 0). Reading it consumes it: a
// second Read gives what is left.
class StandardInput final : public TextInput {
 public:
  bool IsTerminal() override;
  Result<std::string> Read(size_t max) override;
};

}  // namespace tw::base
