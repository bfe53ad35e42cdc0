/*
 * Forwards each request of the command API to the window or the service; no state is kept here, so
 * an object can be made for a single command.
 */
#include "platform_window.hpp"

#include "app.hpp"
#include "kelvara_launcher_app/service.hpp"
#include "window.hpp"

namespace kelvara_launcher_app::commands {

void Window::emit(std::string_view event, const nlohmann::json& payload) { window::emit(event, payload); }

void Window::launched() { service::release(); }

ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> Window::renderer(const nlohmann::json& request,
                                                                              std::chrono::seconds limit) {
  return service::renderer(request, limit);
}

// Empty outside a self-test; an empty text means a self-test without a usable name.
std::optional<std::string> Window::selftest() { return selftest_name(); }

void Window::before_update() { service::release(); }

void Window::quit() { window::request_exit(0); }

}  // namespace kelvara_launcher_app::commands
