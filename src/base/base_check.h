#pragma once
// The integrity of one conference, judged from its three files' bytes.

#include <optional>
#include <string>
#include <vector>

namespace tw::base {

// The files as they were read; none when a file is missing.
struct ConferenceImage {
  std::optional<std::string> ptr, dat, idx;
};

// One line per fault, files first, then records, then index entries;
// empty when the conference is sound:
//   - the pointer file holds at least one record and only whole records,
//     the data file only whole blocks, the index file only whole entries;
//   - message numbers rise by one from record to record, and each
//     record's second copy of its number equals the first;
//   - every record's blocks lie inside the data file, no block belongs to
//     two records, and every count byte of them is at most 127;
//   - every index entry names a record by its number, only one entry names
//     a record, and its second number and name check values are the
//     record's; every record but a seed message has its entry;
//   - no record's blocks pass block 65535, the last a record can address.
std::vector<std::string> FindFaults(int conference, const ConferenceImage& image);

// Lines about a conference that is sound but needs the operator soon:
// its data file holds more than 90 % of the blocks a record can address
// (the writers refuse a message whose blocks would pass them).
std::vector<std::string> FindWarnings(int conference, const ConferenceImage& image);

}  // namespace tw::base
