// The Discord client's local socket: finding it, and frames in both directions.
#include <errno.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "ruvo_platform/discord.hpp"

namespace ruvo_platform::discord {

namespace {

using namespace std::chrono_literals;

// A peer that takes our bytes one at a time must not hold the worker beyond this.
constexpr auto kWriteWhole = 1s;

// Lowest byte first whatever the machine's own order: 300 is stored as 2C 01 00 00.
void put_u32_le(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32_le(const char* at) {
  std::uint32_t v = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bytes
  // already gathered.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return v;
}

bool set_time_out(int fd, int option, std::chrono::milliseconds limit) {
  timeval tv{};
  // Split into whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 µs. A
  // limit of 0 would mean waiting without end.
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// The socket at this path, with both time-outs in place; none otherwise.
std::optional<Socket> connect_one(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  const std::string& text = path.native();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path the address cannot hold whole would name another socket.
  if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
  // The terminating zero is copied too; the length test above left room for it.
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  // The Socket owns the descriptor from here on, so each early return below closes it.
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::nullopt;
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  if (!set_time_out(socket.fd(), SO_RCVTIMEO, timeout) || !set_time_out(socket.fd(), SO_SNDTIMEO, timeout)) {
    return std::nullopt;
  }
  return socket;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken over, or it would leak.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

// Hands the descriptor to the caller, who must close it; the -1 left behind keeps the destructor
// from closing it as well.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Sends header and payload as one buffer, repeating after partial sends. After a failure part of
// the frame may be out, so the connection cannot be used for another frame.
ruvo_cfg::Result<void> write_frame(const Socket& socket, std::uint32_t opcode, std::string_view payload) {
  if (payload.size() > kMaxPayload) return ruvo_cfg::fail("Discord frame too large", ruvo_cfg::ErrorKind::InvalidInput);
  std::string bytes(kHeaderSize, '\0');
  put_u32_le(bytes.data(), opcode);
  put_u32_le(bytes.data() + 4, static_cast<std::uint32_t>(payload.size()));
  bytes.append(payload);
  const auto give_up = std::chrono::steady_clock::now() + kWriteWhole;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; otherwise SIGPIPE could end the
    // process.
    const ssize_t n = ::send(socket.fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A send that ran into the socket's time-out (EAGAIN) ends here too; only an interrupting
      // signal is retried.
      return tl::unexpected(ruvo_cfg::os_error(errno));
    }
    done += static_cast<std::size_t>(n);
    if (done < bytes.size() && std::chrono::steady_clock::now() >= give_up) {
      return ruvo_cfg::fail("Discord IPC write timed out");
    }
  }
  return {};
}

// Takes one whole frame off the front of the buffer. None means more bytes are needed and leaves
// the buffer as it is; an error means the announced length is over the limit.
ruvo_cfg::Result<std::optional<Frame>> decode_frame(std::string& buffer) {
  if (buffer.size() < kHeaderSize) return std::optional<Frame>();
  const std::uint32_t length = get_u32_le(buffer.data() + 4);
  if (length > kMaxPayload) return ruvo_cfg::fail("Discord frame too large", ruvo_cfg::ErrorKind::InvalidData);
  if (buffer.size() - kHeaderSize < length) return std::optional<Frame>();
  Frame frame{get_u32_le(buffer.data()), buffer.substr(kHeaderSize, length)};
  buffer.erase(0, kHeaderSize + length);
  return std::optional<Frame>(std::move(frame));
}

std::optional<std::string> nonce(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto it = message.find("nonce");
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The order is the order of search within one socket number.
std::vector<std::filesystem::path> candidate_folders() {
  std::vector<std::filesystem::path> folders;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    // An empty value would make the socket's name relative to the working folder.
    if (value != nullptr && value[0] != '\0') folders.emplace_back(value);
  }
  folders.emplace_back("/tmp");
  return folders;
}

std::optional<Socket> connect_in(const std::vector<std::filesystem::path>& folders, std::chrono::milliseconds timeout) {
  // Every folder is tried for number 0 before any is tried for number 1, so a lower number wins
  // over an earlier folder.
  for (int n = 0; n < 10; ++n) {
    const std::string name = fmt::format("discord-ipc-{}", n);
    for (const auto& folder : folders) {
      if (auto socket = connect_one(folder / name, timeout)) return socket;
    }
  }
  return std::nullopt;
}

std::optional<Socket> connect() { return connect_in(candidate_folders(), 100ms); }

}  // namespace ruvo_platform::discord
