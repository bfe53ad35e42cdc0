/*
 * Takes connections on a thread of its own and holds them open, without reading or answering,
 * until hang_up or the destructor closes them.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "listener.hpp"
#include "ruvo_testing/http_server.hpp"

namespace ruvo_testing::http {

SilentHost::SilentHost(const std::string& address, std::uint16_t port) {
  listen_fd_ = listen_on(address, port, port_);
  if (listen_fd_ < 0) throw std::runtime_error("silent host: cannot listen on " + address);
  acceptor_ = std::thread([this] { accept_loop(); });
}

SilentHost::~SilentHost() {
  {
    // Set before the shutdown ends the accept loop, so that a connection taken in between is
    // closed instead of held.
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The thread must be gone before the listening descriptor is closed and before the last hang_up,
  // or it could still add to the held ones.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  hang_up();
}

void SilentHost::accept_loop() {
  while (true) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::lock_guard hold(lock_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    held_.push_back(fd);
    ++taken_;
  }
}

std::size_t SilentHost::connections() const {
  std::lock_guard hold(lock_);
  // A running total: hang_up does not lower it.
  return taken_;
}

void SilentHost::hang_up() {
  std::lock_guard hold(lock_);
  for (int fd : held_) ::close(fd);
  held_.clear();
}

}  // namespace ruvo_testing::http
