#include "config/testing/cell_screen.h"

#include <algorithm>
#include <stdexcept>

namespace tw::config::testing {

int CellScreen::Open(int row, int col, int height, int width) {
  Window window{row, col, height, width, std::vector<Cell>(static_cast<size_t>(std::max(0, height * width)))};
  windows_.push_back(std::move(window));
  int id = static_cast<int>(windows_.size()) - 1;
  order_.push_back(id);
  return id;
}

void CellScreen::Close(int window) {
  auto it = std::find(order_.begin(), order_.end(), window);
  if (it == order_.end()) throw std::logic_error("closing a window that is not open");
  order_.erase(it);
}

void CellScreen::Put(int window, int row, int col, std::string_view text, uint16_t attribute) {
  if (std::find(order_.begin(), order_.end(), window) == order_.end()) {
    throw std::logic_error("drawing into a window that is not open");
  }
  Window& w = windows_[static_cast<size_t>(window)];
  if (row < 0 || row >= w.height) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 0 || c >= w.width) continue;
    w.cells[static_cast<size_t>(row * w.width + c)] = Cell{text[i], attribute};
  }
}

int CellScreen::ReadKey() {
  if (beforeKey) beforeKey(keysRead);
  if (keys.empty()) throw KeysRanOut{};
  ++keysRead;
  int key = keys.front();
  keys.pop_front();
  return key;
}

void CellScreen::Type(std::string_view text) {
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
}

Cell CellScreen::At(int row, int col) const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const Window& w = windows_[static_cast<size_t>(*it)];
    int r = row - w.row;
    int c = col - w.col;
    if (r >= 0 && r < w.height && c >= 0 && c < w.width) return w.cells[static_cast<size_t>(r * w.width + c)];
  }
  return Cell{};
}

std::string CellScreen::Row(int row) const {
  std::string text;
  for (int col = 0; col < kScreenCols; ++col) text.push_back(At(row, col).ch);
  return text;
}

std::string CellScreen::Dump() const {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line = Row(row);
    for (char& c : line) {
      if (static_cast<unsigned char>(c) >= 0x80) c = '#';
    }
    text += line + "|\n";
  }
  return text;
}

bool CellScreen::Shows(std::string_view text) const {
  for (int row = 0; row < kScreenRows; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tw::config::testing
