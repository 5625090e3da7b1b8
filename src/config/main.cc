// twconfig: the full-screen editor of the configuration file.

#include <clocale>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/config/write_config.h"
#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "common/program_main.h"
#include "config/curses_screen.h"
#include "config/editor.h"
#include "config/usage.h"

int main(int argc, char** argv) {
  if (auto answered = tw::AnswerInfoRequest(argc, argv, {"TWCONFIG Version 2.00", tw::config::kUsage}, std::cout)) {
    return *answered;
  }
  std::setlocale(LC_ALL, "");
  tw::PosixPlatform platform;
  std::vector<std::string> args(argv, argv + argc);
  auto err = [](std::string_view text) { std::cerr << text << std::flush; };
  return tw::RunMain(platform, "TCFG", 1, [&](tw::Runtime& rt) {
    // Destroyed on every way out of the run, exceptions included: the
    // terminal goes back as it was found before anything more is written.
    std::optional<tw::config::CursesScreen> screen;
    tw::config::Terminal terminal;
    terminal.unusable = [] { return tw::config::CursesScreen::Unusable(); };
    terminal.start = [&]() -> tw::config::Screen& { return screen.emplace(); };
    tw::SaveSteps steps(platform);
    return tw::config::RunEditor(rt, args, terminal, steps, err);
  });
}
