/*
 * Builds the single GTK window around the web view, runs the GLib main loop and carries work from
 * other threads onto it. The run function fills the shared state, starts the timers and the game
 * watcher, loads the page and then blocks until request_exit quits the loop. The state has no
 * lock, so emit and request_exit reach it through on_loop. The window starts hidden and is shown
 * by the finished page load or by a timer, whichever comes first; a self-test leaves it hidden.
 * The display must have been opened before run is called.
 */
#include "window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "kelvara_launcher_app/gtk_dialogs.hpp"
#include "kelvara_launcher_app/service.hpp"
#include "kelvara_launcher_app/discord.hpp"
#include "kelvara_launcher_app/watch.hpp"
#include "ruvo_launcher_api/games.hpp"
#include "ruvo_launcher_api/updates.hpp"
#include "web_view.hpp"

namespace kelvara_launcher_app::window {

namespace {

constexpr int width = 1280;
constexpr int height = 800;
constexpr int min_width = 960;
constexpr int min_height = 620;
// The window appears after this long even if the page has not finished loading.
constexpr guint show_after_seconds = 5;
// The page's own self-test ends within two minutes, each check with its own
// limit; this is the last resort for a page that is stuck anyway (start-up
// and the report leave it a minute's room).
constexpr unsigned selftest_limit_seconds = 180;

// Owned by the event loop's thread.
struct State {
  GMainLoop* loop = nullptr;
  // Both pointers go back to null when the window is destroyed, so code that runs later on the
  // loop checks them before use.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  int exit_code = 0;
};
State state;
// Set by the first show, so the timer and later page loads do not show the window again.
std::atomic<bool> shown{false};

// A close or an exit is refused while a launcher version is being put in place.
bool versions_installing() { return ruvo_launcher_api::versions::installing(); }

void show_once() {
  if (selftest() || state.window == nullptr) return;
  if (!shown.exchange(true)) gtk_widget_show(state.window);
}

// Hands on the centre of the window's monitor in physical pixels. GDK measures in logical units,
// hence the scale: a monitor at x 0, 1280 units wide at scale 2, gives 0 * 2 + 1280 * 2 / 2 =
// 1280, the middle of its 2560 pixels.
void remember_screen(GtkWindow* win) {
  GtkWidget* widget = GTK_WIDGET(win);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // There is no GDK window until the widget is realised; the screen known so far is then kept.
  if (gdk == nullptr) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk);
  if (monitor != nullptr) {
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const std::int32_t s = gdk_monitor_get_scale_factor(monitor);
    ruvo_launcher_lib::instances::set_screen_at(
        std::pair<std::int32_t, std::int32_t>{g.x * s + g.width * s / 2, g.y * s + g.height * s / 2});
    return;
  }
  // Without a monitor the centre of the window itself stands for the screen.
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(win, &x, &y);
  gtk_window_get_size(win, &w, &h);
  const std::int32_t s = gtk_widget_get_scale_factor(widget);
  ruvo_launcher_lib::instances::set_screen_at(
      std::pair<std::int32_t, std::int32_t>{x * s + w * s / 2, y * s + h * s / 2});
}

unsigned selftest_limit() {
  // A test can ask for a shorter limit; anything unreadable keeps the default.
  const char* v = std::getenv("KELVARA_LAUNCHER_SELFTEST_LIMIT");
  unsigned seconds = 0;
  if (v != nullptr) {
    const char* end = v + std::strlen(v);
    auto [p, ec] = std::from_chars(v, end, seconds);
    // The whole text must be a positive number that fits: "90" gives 90, while "90s", "0" and "-5"
    // give the default.
    if (ec == std::errc() && p == end && seconds > 0) return seconds;
  }
  return selftest_limit_seconds;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  const char* kind = event == WEBKIT_LOAD_STARTED ? "Started" : event == WEBKIT_LOAD_FINISHED ? "Finished" : nullptr;
  if (kind != nullptr && selftest()) {
    const char* uri = webkit_web_view_get_uri(view);
    std::fprintf(stderr, "page %s: %s\n", kind, uri != nullptr ? uri : "");
    std::fflush(stderr);
  }
  // WebKit also reports a finished load after a failed one, so the window appears in that case
  // too.
  if (event == WEBKIT_LOAD_FINISHED) show_once();
}

// Runs on moves and resizes, which may take the window to another monitor; FALSE lets GTK carry on
// with the event.
gboolean on_configure(GtkWidget* w, GdkEvent*, gpointer) {
  remember_screen(GTK_WINDOW(w));
  return FALSE;
}

gboolean on_focus_in(GtkWidget* w, GdkEvent*, gpointer) {
  remember_screen(GTK_WINDOW(w));
  return FALSE;
}

void on_scale(GObject* w, GParamSpec*, gpointer) { remember_screen(GTK_WINDOW(w)); }

// TRUE stops GTK's default answer to a close, which is to destroy the window; FALSE lets it go on
// to on_destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return versions_installing() ? TRUE : FALSE; }

void on_destroy(GtkWidget*, gpointer) {
  // Cleared before the exit is asked for, so an event or a dialog that comes later finds null and
  // not a destroyed widget.
  state.window = nullptr;
  state.view = nullptr;
  // The only web-view window is gone.
  request_exit(0);
}

GtkWidget* build_window(const Context& context) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(win, "main");
  gtk_window_set_title(GTK_WINDOW(win), "Kelvara");

  int w = width, h = height;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor; the first one is used then.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The size only ever shrinks to fit: a work area of 1366 by 728 gives a window of 1280 by 728.
    // An area reported as zero is ignored.
    if (area.width > 0) w = std::min(w, area.width);
    if (area.height > 0) h = std::min(h, area.height);
  }
  gtk_window_set_default_size(GTK_WINDOW(win), w, h);
  GdkGeometry hints{};
  hints.min_width = min_width;
  hints.min_height = min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #17181b; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(win), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitWebView* view = web_view::create(context);
  // The same colour as the window's #17181b, each byte divided by 255, so no other shade shows
  // before the page paints.
  const GdkRGBA background{0x17 / 255.0, 0x18 / 255.0, 0x1b / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  // The view is shown inside its hidden parent, so showing the window alone later reveals the
  // page.
  gtk_widget_show(GTK_WIDGET(view));

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(win, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
  g_signal_connect(win, "notify::scale-factor", G_CALLBACK(on_scale), nullptr);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), nullptr);
  state.view = view;
  return win;
}

}  // namespace

// The window's side of `fit_zoom`: its scale, its size in physical pixels and
// the web view's zoom.
class MainZoom final : public commands::ZoomWindow {
 public:
  commands::Answer<double> scale_factor() override {
    if (state.window == nullptr) return tl::unexpected(std::string("the window is gone"));
    return static_cast<double>(gtk_widget_get_scale_factor(state.window));
  }
  commands::Answer<std::pair<std::uint32_t, std::uint32_t>> inner_size() override {
    if (state.window == nullptr) return tl::unexpected(std::string("the window is gone"));
    const int scale = gtk_widget_get_scale_factor(state.window);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(state.window), &width, &height);
    // GTK's size is in logical units: 1280 by 800 at scale 2 gives 2560 by 1600. Negative sizes
    // become 0 before the cast, which would otherwise wrap them to huge values.
    return std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(std::max(width, 0) * scale),
                                                   static_cast<std::uint32_t>(std::max(height, 0) * scale));
  }
  commands::Answer<void> set_zoom(double factor) override {
    if (state.view == nullptr) return tl::unexpected(std::string("the page is gone"));
    webkit_web_view_set_zoom_level(state.view, factor);
    return {};
  }
};

std::unique_ptr<ruvo_launcher_lib::file_dialog::Dialogs> dialogs() {
  // With no window the dialogs are made without a parent.
  return std::make_unique<GtkDialogs>(state.window != nullptr ? GTK_WINDOW(state.window) : nullptr);
}

commands::ZoomWindow& zoom() {
  // One object serves all callers and keeps nothing itself: each call reads the shared state
  // afresh, so the reference stays usable after the window is gone.
  static MainZoom window_zoom;
  return window_zoom;
}

std::optional<std::string> open_display() {
  // Unlike gtk_init, this check returns when no display can be opened, so the caller can report
  // the reason.
  if (gtk_init_check(nullptr, nullptr)) return std::nullopt;
  const char* display = std::getenv("DISPLAY");
  return fmt::format("cannot open display: {}", display != nullptr ? display : "");
}

int run(const Context& context) {
  // The null context is the default one, the same that on_loop posts to; the two must match or
  // posted work would not run here.
  state.loop = g_main_loop_new(nullptr, FALSE);
  state.window = build_window(context);
  // Realised but not mapped: the monitor is known while the window stays hidden.
  gtk_widget_realize(state.window);
  remember_screen(GTK_WINDOW(state.window));

  if (selftest()) {
    g_timeout_add_seconds(
        selftest_limit(),
        [](gpointer) -> gboolean {
          const std::string line = fmt::format("the self-test did not report within {} seconds", selftest_limit());
          std::fprintf(stderr, "%s\n", line.c_str());
          ruvo_launcher_lib::log_line(line);
          // Code 1 marks the run as failed, since no report came to decide it.
          request_exit(1);
          return G_SOURCE_REMOVE;
        },
        nullptr);
  } else {
    g_timeout_add_seconds(
        show_after_seconds,
        [](gpointer) -> gboolean {
          show_once();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  // The watcher of ended games tells the page, through the window, about every
  // game that crashed or lost its connection, and when the last one ended.
  commands::WatchHooks watch;
  watch.game_ended = ruvo_launcher_api::game_ended;
  // Goes through emit, and so through on_loop, so the watcher need not be on the loop's thread to
  // call it.
  watch.emit = [](std::string_view event, const nlohmann::json& payload) { emit(event, payload); };
  // A watcher that fails to start is only logged; the window opens without it.
  if (auto started = commands::spawn_watch(std::move(watch)); !started) {
    ruvo_launcher_lib::log_line(fmt::format("the game watcher could not start: {}", started.error()));
  }

  // The self-test must not show a player's activity to anyone.
  if (!selftest()) discord::start();

  // Loading starts last, once the signal handlers and the fallback timers are in place.
  webkit_web_view_load_uri(state.view, context.start_page.c_str());
  g_main_loop_run(state.loop);
  service::stop();
  return state.exit_code;
}

void on_loop(std::function<void()> fn) {
  // The job lives on the heap because it may run after this call has returned; GLib calls the
  // deleter below once the job is done.
  auto* job = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Both values are written as JSON, so quotes in them cannot break the script: event "done" with
// {"id":1} ends in __dispatch("done", {"id":1}). The leading check makes it do nothing on a page
// without the bridge object, and invalid UTF-8 is replaced instead of throwing.
std::string dispatch_script(std::string_view event, const nlohmann::json& payload) {
  const auto replace = nlohmann::json::error_handler_t::replace;
  return fmt::format("window.__KELVARA__ && window.__KELVARA__.__dispatch({}, {});",
                     nlohmann::json(std::string(event)).dump(-1, ' ', false, replace),
                     payload.dump(-1, ' ', false, replace));
}

void emit(std::string_view event, const nlohmann::json& payload) {
  // The script is built on the caller's thread, so the payload need not outlive the call; the view
  // is checked on the loop, as it may go in between.
  on_loop([script = dispatch_script(event, payload)] {
    if (state.view == nullptr) return;
    webkit_web_view_evaluate_javascript(state.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

void request_exit(int code) {
  on_loop([code] {
    // Checked when the job runs, not when the exit was asked for. A refused request is dropped and
    // leaves the stored exit code as it was; a null loop means run has not started.
    if (versions_installing() || state.loop == nullptr) return;
    state.exit_code = code;
    g_main_loop_quit(state.loop);
  });
}

}  // namespace kelvara_launcher_app::window
