// URI schemes: the application's own ("app://localhost/...", the page files)
// and the program's custom ones.
#include <libsoup/soup.h>

#include "shell/app_impl.h"

namespace tessary::shell {
namespace {

// Serves r through WebKit: the body is copied into a heap string that the GBytes frees with its
// last reference, so the bytes stay valid for as long as the response stream reads them.
void respond(WebKitURISchemeRequest* request, const SchemeResponse& r, const char* content_type) {
  auto* body = new std::string(r.body);
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  if (!r.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  if (content_type) webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only this function's own references, taken when each object was made.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Searches the windows under windows_mutex; the label is empty when the view belongs to no window.
std::string label_of(AppImpl& app, WebKitWebView* view) {
  std::lock_guard<std::mutex> g(app.windows_mutex);
  for (const auto& [label, w] : app.windows)
    if (w->view == view) return label;
  return {};
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<AppImpl*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  const PageFile* file = find_page_file(app.config.page_files, path);
  // A missing file and a failed decompression both end as a not-found error carrying the error
  // text.
  Result<std::string> plain = file ? decompress(*file) : Result<std::string>(error("no page files"));
  if (!plain.ok()) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, plain.error().c_str());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  // The type comes from the key of the file actually found, so a request that fell back to
  // "/index.html" is typed by that file, not by the requested path.
  std::string type(page_mime_type(file->key));
  SchemeResponse r{200, {{"Content-Type", type}}, std::move(*plain)};
  respond(request, r, type.c_str());
}

// User data for one custom scheme, made in register_schemes and deleted by WebKit's destroy
// callback; scheme points into app.schemes, which must stay put while the scheme is registered.
struct CustomScheme {
  AppImpl* app;
  const Scheme* scheme;
};

void on_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& cs = *static_cast<CustomScheme*>(data);
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  req.path = path ? path : "/";
  // The query and fragment are cut off: "/a/b?x=1" becomes "/a/b".
  if (auto q = req.path.find_first_of("?#"); q != std::string::npos) req.path.resize(q);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "GET";
  req.window_label = label_of(*cs.app, webkit_uri_scheme_request_get_web_view(request));
  SchemeResponse r = cs.scheme->handler(*cs.app->app, req);
  std::string type;
  // Matched case-insensitively; when several are given, the last one wins.
  for (const auto& [name, value] : r.headers)
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) type = value;
  // The page lives on another origin; let it read the answers (a 404 too).
  bool has_origin = false;
  for (const auto& [name, value] : r.headers)
    if (g_ascii_strcasecmp(name.c_str(), "Access-Control-Allow-Origin") == 0) has_origin = true;
  // A handler's own Access-Control-Allow-Origin is kept; otherwise kAppOrigin is added.
  if (!has_origin) r.headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
  // Without a Content-Type header no content type is set.
  respond(request, r, type.empty() ? nullptr : type.c_str());
}

}  // namespace

// Registers the application scheme, served by on_app_request with no destroy callback, so app must
// outlive the context, then each custom scheme with its own CustomScheme; every one is marked
// secure and CORS-enabled.
void register_schemes(AppImpl& app) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.context);
  webkit_web_context_register_uri_scheme(app.context, kAppScheme, on_app_request, &app, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  for (const auto& scheme : app.schemes) {
    auto* cs = new CustomScheme{&app, &scheme};
    webkit_web_context_register_uri_scheme(app.context, scheme.name.c_str(), on_custom_request, cs,
                                           [](gpointer p) { delete static_cast<CustomScheme*>(p); });
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.name.c_str());
  }
}

}  // namespace tessary::shell
