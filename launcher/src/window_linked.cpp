// The window part linked into the program itself: the test programs of the
// window, which pair the shell with a page of their own.
#include "window_entry.hpp"

namespace kelvara_launcher_app {

tl::expected<const WindowEntry*, std::string> window_part() { return kelvara_window_entry(); }

}  // namespace kelvara_launcher_app
