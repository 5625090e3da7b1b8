#pragma once
// The inputs that ever crashed a fuzzer (make fuzz-long keeps them in
// fuzz/crashes/<corpus>/), for the tests that replay them: under the
// sanitizer build of make test a crash that comes back fails the test.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::testing {

// The files of fuzz/crashes/<corpus>/ in name order (none when it does
// not exist); names starting with '.' are passed over.
inline std::vector<std::filesystem::path> CrashInputs(const std::string& corpus) {
  const std::filesystem::path dir =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "fuzz/crashes" / corpus;
  std::vector<std::filesystem::path> inputs;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') inputs.push_back(e.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace tw::testing
