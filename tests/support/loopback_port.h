// A TCP port on 127.0.0.1 for tests of how a client meets a server that is not there or does not
// answer. Only the loopback address is ever used; every wait is bounded, so nothing hangs.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace vesk_test {

class LoopbackPort {
 public:
  enum class Kind {
    kClosed,  // bound but not listening: a connection is refused at once
    kSilent,  // accepts and never answers; each connection is closed after `hold`
    kHangUp,  // accepts and closes the connection at once
  };
  explicit LoopbackPort(Kind kind, std::chrono::milliseconds hold = std::chrono::seconds(10));
  ~LoopbackPort();
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  int port() const noexcept { return port_; }
  // Connections accepted so far.
  int accepted() const noexcept { return accepted_.load(); }

 private:
  void Serve(std::chrono::milliseconds hold);

  Kind kind_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::thread server_;
};

}  // namespace vesk_test
