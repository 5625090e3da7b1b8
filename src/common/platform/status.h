#pragma once
// Small error carriers for the platform layer: what failed, on which path,
// and the system's error number. The named operations of the suite keep
// their own 0 / non-zero conventions; these only travel below them.

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

namespace tw {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status Error(int err, std::string what) { return Status(err, std::move(what)); }

  bool ok() const { return err_ == 0; }
  // The system's error number (errno) of the failure; 0 on success.
  int err() const { return err_; }
  // The operation and path that failed, for reports; empty on success.
  const std::string& what() const { return what_; }
  // True when the failure is a byte-range lock held by another handle.
  bool IsLockConflict() const;

 private:
  Status(int err, std::string what) : err_(err), what_(std::move(what)) {}
  int err_ = 0;
  std::string what_;
};

// A value or the Status of its failure.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  // A Result made from a Status is a failure. A success Status without a
  // value is a mistake of the caller's; it becomes an EINVAL failure, so
  // that nobody reads a value that is not there.
  Result(Status status)
      : v_(status.ok() ? Status::Error(EINVAL, "success reported without a value") : std::move(status)) {}

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  // REQUIRES: !ok().
  const Status& status() const { return std::get<1>(v_); }
  int err() const { return ok() ? 0 : status().err(); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace tw
