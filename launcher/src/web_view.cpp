#include "web_view.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "assets.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "bridge.hpp"
#include "drag_drop.hpp"
#include "page_scripts.hpp"
#include "protocol.hpp"
#include "window.hpp"

namespace kelvara_launcher_app::web_view {

namespace {

// One invocation's answer, given on the event loop whatever thread finished the
// work. The answer takes the reply's objects along to the loop and lets them go
// there, so the holder dropped last (often a worker) has nothing left to hand
// back: one trip to the loop per call, not two.
class ScriptReply final : public commands::Responder {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    // Never answered (every path answers; this is the last guard): let go on the loop.
    if (reply_ == nullptr) return;
    window::on_loop([reply = reply_, context = context_] { release(reply, context); });
  }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void json(nlohmann::json value) override {
    if (reply_ == nullptr) return;  // answered already
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    window::on_loop([reply = take_reply(), context = take_context(), text = std::move(text)] {
      JSCValue* v = jsc_value_new_from_json(context, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      release(reply, context);
    });
  }

  // A reply value crosses to the page's process as plain data, where array
  // buffers arrive empty: bytes travel as Base64 text, which the bridge object
  // turns back into an ArrayBuffer.
  void bytes(commands::Bytes value) override {
    if (reply_ == nullptr) return;  // answered already
    gchar* text = g_base64_encode(value.data(), value.size());
    window::on_loop([reply = take_reply(), context = take_context(), text = std::string(text)] {
      JSCValue* v = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      release(reply, context);
    });
    g_free(text);
  }

  void error(std::string text) override {
    if (reply_ == nullptr) return;  // answered already
    window::on_loop([reply = take_reply(), context = take_context(), text = std::move(text)] {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      release(reply, context);
    });
  }

 private:
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  WebKitScriptMessageReply* take_reply() { return std::exchange(reply_, nullptr); }
  JSCContext* take_context() { return std::exchange(context_, nullptr); }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer view) {
  auto responder = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));
  // Only the app's own page may reach the program.
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  if (uri == nullptr || !own_origin(uri)) {
    responder->error("the launcher answers only its own page");
    return TRUE;
  }
  // A message the page cannot turn into JSON (one nested too deep for its own
  // serialiser) arrives as no text; one nested past the shared reader's limit
  // is refused here. Either way the page gets its answer.
  gchar* text = jsc_value_to_json(message, 0);
  const bool none = text == nullptr;
  std::optional<nlohmann::json> read;
  if (!none) read = ruvo_cfg::json_read::parse(text);
  const bool deep = !none && !read && !ruvo_cfg::json_read::depth_within(std::string_view(text));
  g_free(text);
  if (deep || none) {
    responder->error(fmt::format("an invocation is JSON nested at most {} levels deep", ruvo_cfg::json_read::kMaxDepth));
    return TRUE;
  }
  const nlohmann::json invocation = read ? std::move(*read) : nlohmann::json();
  if (!invocation.is_object() || !invocation.contains("name") || !invocation["name"].is_string()) {
    responder->error("an invocation is an object {id, name, args}");
    return TRUE;
  }
  const std::string name = invocation["name"].get<std::string>();
  const nlohmann::json args = invocation.contains("args") ? invocation["args"] : nlohmann::json::object();
  if (!commands::handler(name, args, responder)) responder->error(commands::not_found(name));
  return TRUE;
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string bytes,
            const std::vector<std::pair<const char*, std::string>>& headers) {
  const gsize size = bytes.size();
  GBytes* body = g_bytes_new(bytes.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
  // The response's type alone never reaches the page's fetch() as a header:
  // the header is sent as well.
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    soup_message_headers_replace(h, "Content-Type", content_type.c_str());
  }
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<assets::Asset> asset;
  if (uri != nullptr && own_origin(uri)) asset = assets::find(path != nullptr ? path : "");
  if (!asset) {
    finish(request, 404, "", {}, {});
    return;
  }
  std::vector<std::pair<const char*, std::string>> headers;
  if (asset->html) headers.emplace_back("Content-Security-Policy", std::string(assets::security_policy()));
  finish(request, 200, asset->content_type, std::move(asset->bytes), headers);
}

// Each picture is looked up on a short thread of its own, so a slow disk never
// holds the window or other pictures; the answer is given on the loop.
void serve_content(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string p = path != nullptr && path[0] != '\0' ? path : "/";
  g_object_ref(request);
  try {
    std::thread([request, p = std::move(p)] {
      protocol::Response r;
      try {
        r = protocol::answer(p);
      } catch (...) {
        r = {};
      }
      window::on_loop([request, r = std::move(r)]() mutable {
        std::vector<std::pair<const char*, std::string>> headers;
        if (r.status == 200) {
          headers.emplace_back("Cache-Control", "max-age=300");
          headers.emplace_back("Access-Control-Allow-Origin", "*");
        }
        finish(request, r.status, r.content_type, std::move(r.bytes), headers);
        g_object_unref(request);
      });
    }).detach();
  } catch (...) {
    finish(request, 404, "", {}, {});
    g_object_unref(request);
  }
}

// The page stays the app's own: no navigation elsewhere, no new windows (a web
// link goes through the opener command instead).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !own_origin(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void add_script(WebKitUserContentManager* manager, std::string_view source) {
  const gchar* const allow[] = {"kelvara://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

std::vector<std::string>& page_scripts_added() {
  static std::vector<std::string> scripts;
  return scripts;
}

}  // namespace

void add_page_script(std::string source) { page_scripts_added().push_back(std::move(source)); }

bool own_origin(std::string_view uri) {
  const std::string prefix = std::string(assets::origin) + "/";
  return uri == assets::origin || uri.substr(0, prefix.size()) == prefix;
}

WebKitWebView* create(const Context& context) {
  (void)context;
  WebKitWebContext* web = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web, std::string(assets::scheme).c_str(), serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(web, "ruvo", serve_content, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(assets::scheme).c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, "ruvo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ruvo");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_script(manager, page_scripts::bridge());
  add_script(manager, page_scripts::browser_behaviour());
  for (const std::string& source : page_scripts_added()) add_script(manager, source);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", manager,
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(manager, "script-message-with-reply-received::kelvara", G_CALLBACK(on_invoke), view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kelvara", nullptr);
  g_object_unref(manager);  // the view holds it

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  drag_drop::connect(GTK_WIDGET(view));
  return view;
}

}  // namespace kelvara_launcher_app::web_view
