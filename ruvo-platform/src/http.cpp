/*
 * Sends one HTTP request through libcurl and hands the body to the caller piece by piece. One
 * Transfer is shared by the libcurl callbacks: the header callback gathers the answer's head, the
 * status is judged once before the first body byte, and the body callback enforces the size limit.
 * Redirects are followed in a loop here, not by libcurl, so that each new address passes the same
 * checks. Code that ends a transfer records the reason in `stop` first, and that reason is read
 * before libcurl's own result, which would only tell of an aborted callback.
 */
#include "ruvo_platform/http.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "http_detail.hpp"

namespace ruvo_platform::http {

namespace {

using Clock = std::chrono::steady_clock;

// Headers kept per answer; a server cannot make us keep more.
constexpr std::size_t kMaxHeaders = 200;
// Counted per answer over the header lines kept, names included; a line that would pass it is
// dropped without failing the request.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// Why this code itself ended a transfer; none leaves the verdict to libcurl's result.
enum class Stop { none, status, too_large, stopped, timed_out };

// One request's state, shared with libcurl's callbacks.
struct Transfer {
  // Holds references only, so the settings and both callbacks must outlive the transfer.
  Transfer(CURL* h, const Settings& s, const OnChunk& chunk, const OnHead& head_seen)
      : handle(h), settings(s), on_chunk(chunk), on_head(head_seen) {}

  CURL* handle;
  const Settings& settings;
  const OnChunk& on_chunk;
  const OnHead& on_head;

  Head head;                  // of the answer now arriving
  std::size_t header_bytes = 0;
  bool sent = false;          // connected, and the request is going out
  bool decided = false;       // the answer's status has been looked at
  bool redirecting = false;   // the answer is a redirect: its body is dropped
  // Body bytes passed on during the present hop, measured against body_limit.
  std::uint64_t received = 0;
  Stop stop = Stop::none;
  long stop_status = 0;
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;

  // Runs for each status line and before each hop, so the headers of an interim answer or of a
  // redirect never mix with those of the final one.
  void next_answer() {
    head = Head{};
    header_bytes = 0;
    decided = false;
    redirecting = false;
  }

  // Looks at the answer's status once, before its body: redirects are set
  // aside, error statuses end the transfer, anything else goes to the caller.
  void decide() {
    decided = true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    head.status = status;
    // A 3xx counts as a redirect only when it names a target; a 304 without Location falls through
    // and ends as a status failure. A Location libcurl cannot turn into an address still counts,
    // and perform() reports it.
    if (status >= 300 && status < 400 && (redirect_target() || head.header("Location"))) {
      redirecting = true;
      return;
    }
    if (status >= 300 || status < 200) {
      stop = Stop::status;
      stop_status = status;
      return;
    }
    char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) head.url = url;
    curl_off_t length = -1;
    // libcurl gives -1 when no length was announced; content_length then stays unset.
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    if (on_head && !guarded([&] { return on_head(head); })) stop = Stop::stopped;
  }

  // A caller's exception must not unwind through libcurl: it stops the transfer.
  template <class F>
  bool guarded(F&& call) {
    try {
      return call();
    } catch (...) {
      return false;
    }
  }

  [[nodiscard]] const char* redirect_target() const {
    char* target = nullptr;
    // The text belongs to the handle, so it must be copied before the handle is used for another
    // transfer.
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target) != CURLE_OK) return nullptr;
    return target;
  }

};

// Returns the full size in every case, even for lines it drops, because any other count makes
// libcurl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = Clock::now();
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->next_answer();
    return n;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::size_t colon = line.find(':');
  // Skips the blank line that ends the head, and lines without a name.
  if (colon == std::string_view::npos || colon == 0) return n;
  if (t->head.headers.size() >= kMaxHeaders || t->header_bytes + line.size() > kMaxHeaderBytes) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  t->header_bytes += line.size();
  t->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = Clock::now();
  if (!t->decided) t->decide();
  // A redirect's body is accepted and thrown away, so the transfer ends normally and perform() can
  // go on to the target.
  if (t->redirecting) return n;
  // Taking 0 of the bytes offered makes libcurl end the transfer with a write error.
  if (t->stop != Stop::none) return 0;
  // Written as a subtraction so that it cannot overflow; received never exceeds the limit. With a
  // limit of 100 and 90 received, 10 more bytes pass and 11 are refused.
  if (n > t->settings.body_limit - t->received) {
    t->stop = Stop::too_large;
    return 0;
  }
  t->received += n;
  if (!t->guarded([&] { return t->on_chunk(std::string_view(data, n)); })) {
    t->stop = Stop::stopped;
    return 0;
  }
  return n;
}

// libcurl calls this about once a second while idle: the read time-out counts
// from the last byte in either direction, and only once the request is out.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  // Until the request goes out the moment is moved along on every call, so a slow connection is
  // left to the connect time-out.
  if (down != t->last_down || up != t->last_up || !t->sent) {
    t->last_down = down;
    t->last_up = up;
    t->last_activity = now;
    return 0;
  }
  if (t->settings.read_timeout.count() > 0 && now - t->last_activity >= t->settings.read_timeout) {
    // The reason is set before the non-zero return, which makes libcurl abort.
    t->stop = Stop::timed_out;
    return 1;
  }
  return 0;
}

// Called once the connection (and any TLS or proxy tunnel) stands.
int on_connected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->sent = true;
  return CURL_PREREQFUNC_OK;
}

Failure own_failure(Failure::Kind kind, std::string message) {
  Failure f;
  f.kind = kind;
  f.message = std::move(message);
  f.kind_name = std::string(kind_name(kind));
  return f;
}

// Every setting that stays the same across the redirects of one request.
void configure(CURL* h, const Proxy& proxy, const Settings& s, const Request& r, Transfer& t, char* error_buffer) {
  // Keeps libcurl from using signals for its time-outs, which would be unsound in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Left off so that perform() can check each target's scheme before anything is sent to it.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy turns the environment's proxy variables off for this handle;
  // an empty exception list keeps no_proxy from deciding anything either.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.address() ? proxy.address()->c_str() : "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  // Keeps a proxy's answer to CONNECT away from on_header, which would otherwise take it for an
  // answer of the server.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, s.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
  if (r.method == Method::head) {
    // No size limit for HEAD: the length announced there describes a body that is not sent, and a
    // large one would fail the request.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // Refuses an announced length over the limit before any body arrives; on_body catches answers
    // that announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.body_limit));
  }
  if (r.range) {
    // Both ends are inclusive: 0 to 99 gives "0-99", the first 100 bytes, while 500 without an end
    // gives "500-", everything from byte 500 on.
    const std::string range = r.range->to ? fmt::format("{}-{}", r.range->from, *r.range->to)
                                          : fmt::format("{}-", r.range->from);
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());  // copied by libcurl
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // libcurl calls the progress function only when this is 0, and the read time-out depends on
  // those calls.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
}

tl::unexpected<Failure> stopped_failure(const Transfer& t) {
  switch (t.stop) {
    case Stop::status: {
      Failure f = own_failure(Failure::Kind::status, fmt::format("HTTP {}", t.stop_status));
      f.status = t.stop_status;
      // The head goes along so that the caller can still read the headers of an error answer.
      f.head = t.head;
      return tl::unexpected(std::move(f));
    }
    case Stop::too_large:
      return tl::unexpected(own_failure(Failure::Kind::too_large,
                                        fmt::format("more than {} bytes", t.settings.body_limit)));
    case Stop::stopped:
      return tl::unexpected(own_failure(Failure::Kind::stopped, "stopped by the receiver"));
    case Stop::timed_out:
      return tl::unexpected(own_failure(
          Failure::Kind::timed_out,
          fmt::format("no data for {} ms", t.settings.read_timeout.count())));
    case Stop::none:
      break;
  }
  return tl::unexpected(own_failure(Failure::Kind::other, "stopped"));
}

Result<Head> perform(const Proxy& proxy, const Settings& settings, const Request& request, const OnChunk& on_chunk,
                     const OnHead& on_head) {
  detail::global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return tl::unexpected(own_failure(Failure::Kind::other, "the HTTP client could not start"));
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  for (const std::string& h : request.headers) {
    // On failure the old list stays intact and owned. On success the result contains the old list,
    // so ownership is released before the reset, which would otherwise free entries still in use.
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (next == nullptr) return tl::unexpected(own_failure(Failure::Kind::other, "out of memory"));
    headers.release();
    headers.reset(next);
  }
  Transfer t{handle.get(), settings, on_chunk, on_head};
  char error_buffer[CURL_ERROR_SIZE] = {};
  configure(handle.get(), proxy, settings, request, t, error_buffer);
  if (headers) curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());

  // The overall time-out covers every hop together.
  const auto deadline = Clock::now() + settings.overall_timeout;
  std::string url = request.url;
  // With max_redirects at 5, up to six requests go out (hops 0 to 5); a redirect in the answer to
  // the sixth is refused.
  for (int hops = 0;; ++hops) {
    const auto address = detail::parse_address(url, /*any_scheme=*/true);
    if (!address || (address->scheme != "http" && address->scheme != "https")) {
      return tl::unexpected(own_failure(Failure::Kind::refused, hops == 0 ? "only http and https addresses are asked"
                                                                          : "a redirect to another kind of address"));
    }
    if (settings.secure_only && !secure_address(url)) {
      return tl::unexpected(own_failure(Failure::Kind::refused, hops == 0 ? "not an https address"
                                                                          : "a redirect to an address that is not https"));
    }
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    if (settings.overall_timeout.count() > 0) {
      // Each hop gets only what is left: of 10 s, a first hop of 4 s leaves 6000 ms. Nothing left
      // must fail here, since libcurl reads a time-out of 0 as no limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return tl::unexpected(own_failure(Failure::Kind::timed_out, "the time for the request ran out"));
      curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }
    t.next_answer();
    // The next hop may need a new connection, whose set-up must not count as silence from the
    // server.
    t.sent = false;
    t.received = 0;
    t.last_activity = Clock::now();
    t.last_down = t.last_up = 0;
    error_buffer[0] = '\0';
    const CURLcode rc = curl_easy_perform(handle.get());
    // Comes before rc: when a callback ended the transfer, rc holds only a write or abort error
    // and not the reason.
    if (t.stop != Stop::none) return stopped_failure(t);
    if (rc != CURLE_OK) return tl::unexpected(detail::classify(rc, error_buffer, t.sent));
    // An answer without a body, such as one to HEAD, never reached on_body, so its status is still
    // to be judged.
    if (!t.decided) t.decide();
    if (t.stop != Stop::none) return stopped_failure(t);
    if (!t.redirecting) return t.head;
    const char* target = t.redirect_target();
    if (target == nullptr) {
      return tl::unexpected(own_failure(Failure::Kind::refused, "a redirect to an address the client cannot read"));
    }
    if (hops >= settings.max_redirects) {
      return tl::unexpected(own_failure(Failure::Kind::too_many_redirects,
                                        fmt::format("more than {} redirects", settings.max_redirects)));
    }
    // Copied into url, as the next transfer on the handle may free the text behind target.
    url = target;
  }
}

}  // namespace

Client::Client(Proxy proxy, Settings settings) : proxy_(std::move(proxy)), settings_(std::move(settings)) {}

// Failures are always returned as values; an exception such as one from a failed allocation is
// turned into one too.
Result<Head> Client::stream(const Request& request, const OnChunk& on_chunk, const OnHead& on_head) const {
  try {
    return perform(proxy_, settings_, request, on_chunk, on_head);
  } catch (const std::exception& e) {
    return tl::unexpected(own_failure(Failure::Kind::other, e.what()));
  }
}

Result<Response> Client::fetch(const Request& request) const {
  Response out;
  // Gathers the whole body in memory, bounded by body_limit. Bodies of redirects never reach this
  // callback, and a failure discards what was gathered.
  auto head = stream(request, [&](std::string_view chunk) {
    out.body.append(chunk);
    return true;
  });
  if (!head) return tl::unexpected(std::move(head.error()));
  out.head = std::move(*head);
  return out;
}

}  // namespace ruvo_platform::http
