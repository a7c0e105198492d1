// An owned file descriptor, closed when its owner dies (or is given
// another):
//
//   TDescritor fd(::open(caminho, O_RDONLY | O_CLOEXEC));
//   if (!fd) ...errno...
//   ::read(fd.get(), ...);
//
// A descriptor of -1 owns nothing.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class TDescritor {
public:
  TDescritor() = default;
  explicit TDescritor(int fd) noexcept : FFd(fd) {}
  TDescritor(TDescritor &&o) noexcept : FFd(o.release()) {}
  TDescritor &operator=(TDescritor &&o) noexcept {
    reset(o.release());
    return *this;
  }
  TDescritor(const TDescritor &) = delete;
  TDescritor &operator=(const TDescritor &) = delete;
  ~TDescritor() { reset(); }

  int get() const noexcept { return FFd; }
  explicit operator bool() const noexcept { return FFd >= 0; }
  // Gives the descriptor up without closing it.
  int release() noexcept { return std::exchange(FFd, -1); }
  void reset(int fd = -1) noexcept {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }
  // Closes now, for the callers that must know whether the close worked
  // (a write's last error can show only there); 0 or errno.
  int fechar() noexcept {
    const int fd = release();
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
  }

private:
  int FFd = -1;
};
