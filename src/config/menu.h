#pragma once
// The menu tree: five bar entries on row 0, each with its pull-down menu of
// items, help lines and commands.

#include <vector>

#include "config/editor.h"

namespace tw::config {

struct MenuItem {
  const char* text;
  int keyIndex;  // the character of text that is the item's key letter
  const char* help;
  Command command;
};

struct BarEntry {
  const char* text;
  int col;           // screen column on row 0
  const char* help;  // empty: none
  std::vector<MenuItem> items;
};

const std::vector<BarEntry>& MenuTree();

}  // namespace tw::config
