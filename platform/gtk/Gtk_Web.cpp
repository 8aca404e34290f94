// The web page view on WebKitGTK. Each view has its own throw-away web
// context: no cookies, caches or storage are kept, the page cannot open
// windows of its own, and nothing it links to is downloaded.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "platform/Platform_Desktop.h"
#include "platform/Platform_Loader.h"
#include "platform/Platform_Widgets.h"
#include "platform/gtk/Gtk_Private.h"

// content is the view's user content manager, with a reference held here; noCursor is the style
// sheet injected while the widget's cursor is None; loaded is written by the load signal handlers.
struct TWebView::Impl {
    WebKitUserContentManager* content = nullptr;
    WebKitUserStyleSheet* noCursor = nullptr;
    bool loaded = false;
};

namespace {

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Other events, such as a redirect or a commit, leave the flag as it is.
    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
    if (event == WEBKIT_LOAD_STARTED) *static_cast<bool*>(data) = false;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    *static_cast<bool*>(data) = true;
    return FALSE;  // the view shows its own error page
}

// Only what the view can show is taken; everything else would be a download.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Navigation and new-window decisions are left to the view's default handling; TRUE tells
    // WebKit the response decision was made here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(r)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

// Without the desktop or the web library, Native stays null and every Load returns false.
// web-context is given at construction and kept by the view, so the local reference is dropped at
// once.
TWebView::TWebView() : wv_impl(std::make_unique<Impl>()) {
    if (!Desktop_Available() || !Loader_Load(kLoaderWeb)) return;
    WebKitWebContext* ctx = webkit_web_context_new_ephemeral();
    wv_impl->content = webkit_user_content_manager_new();
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", wv_impl->content, nullptr));
    g_object_unref(ctx);
    WebKitSettings* s = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    SetNative(view);
    // The handlers write into loaded inside the Impl, and the destructor disconnects them by that
    // address.
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &wv_impl->loaded);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), &wv_impl->loaded);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
}

TWebView::~TWebView() {
    // Disconnected first, because the view itself is destroyed later by ~TWidget and could
    // otherwise still write into the freed Impl.
    if (Native()) g_signal_handlers_disconnect_by_data(Native(), &wv_impl->loaded);
    if (wv_impl->noCursor) webkit_user_style_sheet_unref(wv_impl->noCursor);
    if (wv_impl->content) g_object_unref(wv_impl->content);
}

bool TWebView::LoadFile(const std::string& path) {
    std::error_code ec;
    // A relative path is made absolute first, since a file URI needs a full path; a path that
    // cannot be turned into a URI gives false.
    const std::string full = std::filesystem::absolute(path, ec).string();
    gchar* uri = g_filename_to_uri(full.c_str(), nullptr, nullptr);
    if (!uri) return false;
    const bool ok = Load(uri);
    g_free(uri);
    return ok;
}

bool TWebView::Load(const std::string& address) {
    std::string uri = address;
    if (gchar* scheme = g_uri_parse_scheme(address.c_str())) g_free(scheme);
    else if (!address.empty()) uri = "http://" + address;
    wv_uri = uri;
    wv_impl->loaded = false;
    if (!Native() || uri.empty()) return false;
    // The page's own cursors would override the widget's.
    if (Cursor() == TCursor::None && !wv_impl->noCursor) {
        wv_impl->noCursor =
            webkit_user_style_sheet_new("* { cursor: none !important; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(wv_impl->content, wv_impl->noCursor);
    } else if (Cursor() != TCursor::None && wv_impl->noCursor) {
        // This removes every style sheet of the manager; noCursor is the only one added here.
        webkit_user_content_manager_remove_all_style_sheets(wv_impl->content);
        webkit_user_style_sheet_unref(wv_impl->noCursor);
        wv_impl->noCursor = nullptr;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(Native()), uri.c_str());
    return true;
}

bool TWebView::Loaded() const { return wv_impl->loaded; }
