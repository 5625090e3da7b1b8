#include "common/testing/fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/text/format.h"

namespace tw::testing {

int FakeConsole::ReadKey(bool echo) {
  if (keys.empty()) return -1;
  int key = keys.front();
  keys.pop_front();
  if (echo) text.push_back(static_cast<char>(key));
  return key;
}

void FakeConsole::Beep(int, int) { ++beeps; }

void FakeConsole::SetAttribute(uint8_t attribute) { text += Format("<attr %02X>", attribute); }

void FakeConsole::SetWindow(int top, int bottom) { text += Format("<window %d-%d>", top, bottom); }

namespace {

// What a write cut short puts into the file: half of its bytes, at least one.
std::span<const uint8_t> FirstHalf(std::span<const uint8_t> data) {
  return data.first(data.empty() ? 0 : std::max<size_t>(data.size() / 2, 1));
}

}  // namespace

void FakePlatform::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  elapsed += milliseconds / 1000.0;
  if (onSleep) onSleep(static_cast<int>(sleeps.size()));
}

std::unique_ptr<uint8_t[]> FakePlatform::Allocate(size_t bytes) {
  if (failAllocations) return nullptr;
  return PosixPlatform::Allocate(bytes);
}

Status FakePlatform::LockRange(File& file, uint32_t start, uint32_t length) {
  ++lockCalls;
  if (refuseLocks > 0) {
    --refuseLocks;
    return Status::Error(EAGAIN, "lock refused by the test");
  }
  return PosixPlatform::LockRange(file, start, length);
}

Status FakePlatform::UnlockRange(File& file, uint32_t start, uint32_t length) {
  ++unlockCalls;
  return PosixPlatform::UnlockRange(file, start, length);
}

Status FakePlatform::WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) {
  if (++writeCalls == failWriteAt) return Status::Error(failErr, "write refused by the test");
  if (writeCalls == shortWriteAt) {
    Status part = PosixPlatform::WriteAt(file, offset, FirstHalf(data));
    if (!part.ok()) return part;
    return Status::Error(failErr, "write cut short by the test");
  }
  return PosixPlatform::WriteAt(file, offset, data);
}

Status FakePlatform::Write(File& file, std::span<const uint8_t> data) {
  if (++writeCalls == failWriteAt) return Status::Error(failErr, "write refused by the test");
  if (writeCalls == shortWriteAt) {
    Status part = PosixPlatform::Write(file, FirstHalf(data));
    if (!part.ok()) return part;
    return Status::Error(failErr, "write cut short by the test");
  }
  return PosixPlatform::Write(file, data);
}

Status FakePlatform::Truncate(File& file, uint64_t size) {
  ++truncateCalls;
  if (failTruncates > 0) {
    --failTruncates;
    return Status::Error(failErr, "truncate refused by the test");
  }
  return PosixPlatform::Truncate(file, size);
}

Status FakePlatform::Sync(File& file) {
  if (onSync) onSync(file);
  if (++syncCalls == failSyncAt) return Status::Error(failErr, "sync refused by the test");
  return PosixPlatform::Sync(file);
}

ScratchDir::ScratchDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/twtest-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = base + "/";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tw::testing
