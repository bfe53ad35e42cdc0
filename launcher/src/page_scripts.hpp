// The scripts the window injects at the start of its page: the bridge object
// and the listeners that keep the page from behaving like a web browser.
#pragma once

#include <string_view>

namespace kelvara_launcher_app::page_scripts {

std::string_view bridge();
std::string_view browser_behaviour();

}  // namespace kelvara_launcher_app::page_scripts
