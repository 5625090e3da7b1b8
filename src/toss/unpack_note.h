#pragma once
// The note in a bundle's unpack directory that says its packets are out
// and on the disk, and which bundle they came from: ".bundle" in the
// directory, written (and synced) before the bundle is deleted. A run that
// finds a directory left behind by a stopped run tosses its packets when
// the bundle the note names is gone, and removes the directory when the
// bundle is still there (or there is no whole note: the unpacking never
// finished, and the bundle was kept).
//
// Layout, lines ended by LF:
//   "TWTOSS UNPACKED 1"
//   the bundle's size in bytes, decimal
//   its modification time, seconds since the epoch, decimal
//   its path as the run named it
//   "END"
// Anything else, a note cut short included, is no note.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::toss {

inline constexpr char kUnpackNoteName[] = ".bundle";

struct UnpackNote {
  std::string bundle;
  uint64_t size = 0;
  int64_t mtime = 0;
  bool operator==(const UnpackNote&) const = default;
};

// REQUIRES: note.bundle holds no line end.
std::string EncodeUnpackNote(const UnpackNote& note);
std::optional<UnpackNote> DecodeUnpackNote(std::string_view bytes);

}  // namespace tw::toss
