#include "base/base_check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>

#include "base/base_run.h"
#include "base/conference_files.h"
#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/text/format.h"

namespace tw::base {
using ULL = unsigned long long;
namespace {



std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string Who(uint32_t k, const PointerRecord& r) {
  return Format("record %u (#%ld)", k, static_cast<long>(r.number()));
}

void CheckSize(const std::optional<std::string>& file, const std::string& name, size_t unit, const char* what,
               std::vector<std::string>& faults, const char* whenMissing = "") {
  if (!file) {
    faults.push_back(name + " is missing" + whenMissing);
    return;
  }
  if (file->size() % unit != 0) {
    faults.push_back(Format("%s is %llu bytes, not a whole number of %u-byte %s", name.c_str(),
                            static_cast<ULL>(file->size()), static_cast<unsigned>(unit), what));
  }
}

void CheckNumbers(const std::vector<PointerRecord>& records, std::vector<std::string>& faults) {
  for (uint32_t k = 0; k < records.size(); ++k) {
    const PointerRecord& r = records[k];
    if (k > 0 && r.U32(ptr::kNumber) != records[k - 1].U32(ptr::kNumber) + 1) {
      faults.push_back(Format("%s follows #%ld: numbers rise by one", Who(k, r).c_str(),
                              static_cast<long>(records[k - 1].number())));
    }
    if (r.U32(ptr::kNumber2) != r.U32(ptr::kNumber)) {
      faults.push_back(Format("%s has the second number %ld", Who(k, r).c_str(),
                              static_cast<long>(static_cast<int32_t>(r.U32(ptr::kNumber2)))));
    }
  }
}

void CheckBlocks(const std::vector<PointerRecord>& records, const std::optional<std::string>& dat,
                 std::vector<std::string>& faults) {
  const uint64_t blocks = dat ? dat->size() / kBlockSize : 0;
  struct Span {
    uint32_t first, end, k;
  };
  std::vector<Span> spans;
  for (uint32_t k = 0; k < records.size(); ++k) {
    const PointerRecord& r = records[k];
    const uint32_t first = r.firstBlock();
    const uint32_t end = first + r.blockCount();
    if (first == end) continue;
    spans.push_back({first, end, k});
    if (end > kAddressableBlocks) {
      faults.push_back(Format("%s: blocks %u to %u pass block %u, the last a record can address", Who(k, r).c_str(),
                              first, end - 1, kAddressableBlocks - 1));
    }
    if (!dat) continue;
    if (end > blocks) {
      faults.push_back(Format("%s: blocks %u to %u reach past the data file's %llu blocks", Who(k, r).c_str(),
                              first, end - 1, static_cast<ULL>(blocks)));
    }
    for (uint64_t b = first; b < std::min<uint64_t>(end, blocks); ++b) {
      uint8_t count = static_cast<uint8_t>((*dat)[b * kBlockSize]);
      if (count > kBlockText) {
        faults.push_back(Format("%s: block %llu has the count byte %u (at most 127)", Who(k, r).c_str(),
                                static_cast<ULL>(b), count));
      }
    }
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.first != b.first ? a.first < b.first : a.k < b.k; });
  const Span* reach = nullptr;  // the span seen so far that reaches furthest
  for (const Span& s : spans) {
    if (reach != nullptr && s.first < reach->end) {
      faults.push_back(Format("%s: blocks %u to %u overlap those of %s", Who(s.k, records[s.k]).c_str(), s.first,
                              s.end - 1, Who(reach->k, records[reach->k]).c_str()));
    }
    if (reach == nullptr || s.end > reach->end) reach = &s;
  }
}

void CheckIndex(const std::vector<PointerRecord>& records, const std::string& idx, std::vector<std::string>& faults) {
  std::map<uint32_t, uint32_t> byNumber;  // message number -> first record that has it
  for (uint32_t k = 0; k < records.size(); ++k) byNumber.emplace(records[k].U32(ptr::kNumber), k);
  std::vector<bool> indexed(records.size(), false);
  const uint32_t entries = static_cast<uint32_t>(idx.size() / kIndexEntrySize);
  for (uint32_t i = 0; i < entries; ++i) {
    IndexEntry e = DecodeIndexEntry(
        std::span<const uint8_t, kIndexEntrySize>(Bytes(idx).subspan(i * kIndexEntrySize, kIndexEntrySize)));
    auto found = byNumber.find(e.number);
    if (found == byNumber.end()) {
      faults.push_back(Format("index entry %u: #%ld names no record", i,
                              static_cast<long>(static_cast<int32_t>(e.number))));
      continue;
    }
    const uint32_t k = found->second;
    const std::string who = Format("index entry %u (#%ld)", i, static_cast<long>(records[k].number()));
    if (indexed[k]) {
      faults.push_back(who + ": a second entry for " + Who(k, records[k]));
      continue;
    }
    indexed[k] = true;
    IndexEntry expected = IndexEntryFor(records[k]);
    if (e.number2 != expected.number2) {
      faults.push_back(Format("%s: second number %ld, the record has %ld", who.c_str(),
                              static_cast<long>(static_cast<int32_t>(e.number2)),
                              static_cast<long>(static_cast<int32_t>(expected.number2))));
    }
    if (e.fromCheck != expected.fromCheck) {
      faults.push_back(Format("%s: from name check %08X, the record's from name gives %08X", who.c_str(),
                              e.fromCheck, expected.fromCheck));
    }
    if (e.toCheck != expected.toCheck) {
      faults.push_back(Format("%s: to name check %08X, the record's to name gives %08X", who.c_str(), e.toCheck,
                              expected.toCheck));
    }
  }
  for (uint32_t k = 0; k < records.size(); ++k) {
    if (!indexed[k] && records[k].Byte(ptr::kSeed) != 1) {
      faults.push_back(Who(k, records[k]) + ": no index entry");
    }
  }
}

}  // namespace

std::vector<std::string> FindFaults(int conference, const ConferenceImage& image) {
  std::vector<std::string> faults;
  const std::string ptrName = ShortName(conference, BaseFile::kPtr);
  CheckSize(image.ptr, ptrName, kPointerRecordSize, "records", faults);
  if (image.ptr && image.ptr->empty()) faults.push_back(ptrName + " holds no record");
  CheckSize(image.dat, ShortName(conference, BaseFile::kDat), kBlockSize, "blocks", faults);
  CheckSize(image.idx, ShortName(conference, BaseFile::kIdx), kIndexEntrySize, "entries", faults,
            " (the tosser cannot open the conference without it)");

  std::vector<PointerRecord> records;
  if (image.ptr) {
    std::span<const uint8_t> ptr = Bytes(*image.ptr);
    for (size_t at = 0; at + kPointerRecordSize <= ptr.size(); at += kPointerRecordSize) {
      records.push_back(PointerRecord::Decode(ptr.subspan(at).first<kPointerRecordSize>()));
    }
  }
  CheckNumbers(records, faults);
  CheckBlocks(records, image.dat, faults);
  if (image.idx) CheckIndex(records, *image.idx, faults);
  return faults;
}

std::vector<std::string> FindWarnings(int conference, const ConferenceImage& image) {
  std::vector<std::string> warnings;
  if (!image.dat) return warnings;
  const uint64_t blocks = (image.dat->size() + kBlockSize - 1) / kBlockSize;
  if (blocks * 10 > uint64_t{kAddressableBlocks} * 9) {
    warnings.push_back(Format("Warning: %s holds %llu blocks, %llu %% of the %u a record can address; "
                              "a message that does not fit in the rest is not stored",
                              ShortName(conference, BaseFile::kDat).c_str(), static_cast<ULL>(blocks),
                              static_cast<ULL>(blocks * 100 / kAddressableBlocks), kAddressableBlocks));
  }
  return warnings;
}

}  // namespace tw::base

namespace tw::base {
namespace {

std::optional<std::string> ReadAll(Platform& p, File& file) {
  Result<uint64_t> size = p.Size(file);
  if (!size.ok()) return std::nullopt;
  std::string bytes(static_cast<size_t>(*size), '\0');
  Result<size_t> got = p.ReadAt(file, 0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  if (!got.ok()) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

}  // namespace

int CheckConferenceFiles(Runtime& rt, const BaseRequest& request) {
  const int conference = request.conference;
  constexpr BaseFile kWhich[3] = {BaseFile::kPtr, BaseFile::kDat, BaseFile::kIdx};
  std::optional<File> files[3];
  for (int i = 0; i < 3; ++i) {
    bool missing = false;
    files[i] = OpenBaseFile(rt, conference, kWhich[i], &missing);
    if (!files[i] && !missing) return kExitFailed;  // the console says why
  }

  // With the ends locked no writer appends while the files are read, so a
  // message half written cannot look like a fault.
  std::optional<AppendLock> lock;
  if (files[0] && files[1] && files[2]) {
    Result<uint64_t> ptrSize = rt.platform.Size(*files[0]);
    if (ptrSize.ok() && *ptrSize >= kPointerRecordSize) {
      lock.emplace(rt, conference, *files[0], *files[1], *files[2]);
      if (lock->Acquire() != 0) {
        Print(rt, Format("Conference %d is being written by another program; try again later.\n", conference));
        return kExitFailed;
      }
    }
  }
  ConferenceImage image;
  std::optional<std::string>* parts[3] = {&image.ptr, &image.dat, &image.idx};
  for (int i = 0; i < 3; ++i) {
    if (!files[i]) continue;
    *parts[i] = ReadAll(rt.platform, *files[i]);
    if (!*parts[i]) {
      Print(rt, "Unable to read " + ShortName(conference, kWhich[i]) + "\n");
      return kExitFailed;
    }
  }
  if (lock) lock->Release();

  std::vector<std::string> faults = FindFaults(conference, image);
  for (const std::string& fault : faults) Print(rt, Printable(fault) + "\n");
  for (const std::string& warning : FindWarnings(conference, image)) Print(rt, warning + "\n");
  if (!faults.empty()) return kExitFailed;
  auto count = [](size_t n, const char* one, const char* many) {
    return Format("%llu %s", static_cast<ULL>(n), n == 1 ? one : many);
  };
  Print(rt, Format("Conference %d is sound: %s, %s, %s.\n", conference,
                   count(image.ptr->size() / kPointerRecordSize, "message", "messages").c_str(),
                   count(image.dat->size() / kBlockSize, "block", "blocks").c_str(),
                   count(image.idx->size() / kIndexEntrySize, "index entry", "index entries").c_str()));
  return kExitDone;
}

}  // namespace tw::base
