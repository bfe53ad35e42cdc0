// The tunnel program (cloudflared) that a hosting game runs to be reachable from
// outside the local network. The launcher never runs it: it finds a usable copy,
// or downloads the pinned release into a folder of its own, checks it against
// the pinned SHA-256 digest and installs it with a marker file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_net::tunnel {

namespace fs = std::filesystem;

inline constexpr std::string_view kProgram = "cloudflared";
inline constexpr std::string_view kMarker = "cloudflared.verified";
inline constexpr std::string_view kAsset = "cloudflared-linux-amd64";
inline constexpr std::string_view kPartFile = "cloudflared.part";
inline constexpr std::uint64_t kBodyLimit = 200ull << 20;  // bytes read at most
inline constexpr std::uint64_t kSizeFloor = 1ull << 20;    // a smaller body is refused

// home/".kelvara"/"bin" (HOME, else USERPROFILE); none when neither names an
// absolute folder.
std::optional<fs::path> own_dir();

// A usable tunnel program: RUVO_CLOUDFLARED's file; the own download; with
// RUVO_CLOUDFLARED_OWN nothing else; the program's folder, its "tools", the
// absolute folders of PATH and the usual system folders; at last the own
// download. Both flags are read from the environment at each search.
std::optional<fs::path> find_cloudflared();
// The same with the running program given (none: no program folder).
std::optional<fs::path> find_cloudflared_for(const std::optional<fs::path>& running);

// The program found, or downloaded, checked and installed when there is none.
// One download runs at a time in the process; every step and failure is logged
// ("tunnel: ..."), and a failure installs nothing.
std::optional<fs::path> ensure_cloudflared();
std::optional<fs::path> ensure_cloudflared_for(const std::optional<fs::path>& running);

// The marker's one line for a release tag and digest.
std::string marker_line(std::string_view tag, std::string_view digest);

}  // namespace ruvo_net::tunnel
