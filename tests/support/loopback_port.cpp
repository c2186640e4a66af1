/*
 * Binds a loopback port of the kernel's choosing and, unless the kind is kClosed, listens on it
 * and runs Serve on a second thread. Serve accepts at most one connection per turn, then closes it
 * or holds it until a deadline. The destructor ends that loop through stop_, which is atomic
 * because both threads use it.
 */
#include "loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace vesk_test {

LoopbackPort::LoopbackPort(Kind kind, std::chrono::milliseconds hold) : kind_(kind) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // A constructor that throws gets no destructor call, so each failure from here on closes the
  // socket itself.
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(socket_);
    throw std::runtime_error("cannot bind a loopback port");
  }
  port_ = ntohs(address.sin_port);
  if (kind_ == Kind::kClosed) return;
  if (::listen(socket_, 8) != 0) {
    ::close(socket_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  server_ = std::thread([this, hold] { Serve(hold); });
}

LoopbackPort::~LoopbackPort() {
  // Joining first keeps Serve from polling a descriptor already closed.
  stop_.store(true);
  if (server_.joinable()) server_.join();
  ::close(socket_);
}

void LoopbackPort::Serve(std::chrono::milliseconds hold) {
  using Clock = std::chrono::steady_clock;
  struct Held {
    int fd;
    Clock::time_point until;
  };
  std::vector<Held> held;
  while (!stop_.load()) {
    pollfd listening{socket_, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ and expired holds even when no client connects.
    if (::poll(&listening, 1, 20) > 0) {
      const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        accepted_.fetch_add(1);
        if (kind_ == Kind::kHangUp) {
          ::close(client);
        } else {
          held.push_back({client, Clock::now() + hold});
        }
      }
    }
    std::erase_if(held, [](const Held& h) {
      if (Clock::now() < h.until) return false;
      ::close(h.fd);
      return true;
    });
  }
  for (const Held& h : held) ::close(h.fd);
}

}  // namespace vesk_test
