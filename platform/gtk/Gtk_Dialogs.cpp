// The standard dialogs on GTK 3: message boxes, input queries, the colour,
// file and folder choosers, popup menus and printing. Each runs modally
// through the application's pump (Desktop_ModalLoop), not through a loop of
// GTK's own, so that the game window and the timers keep going meanwhile.
#include <fnmatch.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/Platform_Desktop.h"
#include "platform/gtk/Gtk_Private.h"

namespace {

// A dialog's response, recorded by its signal.
struct RResponse {
    // id is the last response given, and answered stays set until RunDialog reads that response
    // and clears it.
    int id = GTK_RESPONSE_NONE;
    bool answered = false;
    bool gone = false;  // the window was destroyed
};

// A response arriving before RunDialog reads the previous one overwrites it.
void OnResponse(GtkDialog*, int id, gpointer data) {
    auto* r = static_cast<RResponse*>(data);
    r->id = id;
    r->answered = true;
}

// Esc and the window manager's close button answer "closed"; the dialog
// stays for its caller to read and destroy.
gboolean OnDialogDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    // Returning TRUE stops GTK's default handler, so the response is raised without the window
    // being destroyed.
    return TRUE;
}

// A dialog whose window went without an answer (destroyed from outside).
void OnDialogDestroy(GtkWidget*, gpointer data) {
    auto* r = static_cast<RResponse*>(data);
    r->gone = true;
    // An answer already recorded is kept; otherwise the destruction counts as closed.
    if (r->answered) return;
    r->id = GTK_RESPONSE_DELETE_EVENT;
    r->answered = true;
}

// Shows a dialog and waits for a response; `accept` may refuse an answer
// (the dialog then stays). Returns the response id. The dialog is kept
// alive, whatever happens to its window, until its caller lets it go with
// EndDialog.
int RunDialog(GtkWidget* dialog, const std::function<bool(int)>& accept = {}) {
    RResponse r;
    // The extra reference keeps the object valid after its window is destroyed, until EndDialog
    // drops it.
    g_object_ref(dialog);
    // r lives in this call's frame, so every handler given &r is disconnected before returning.
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &r);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDialogDelete), &r);
    g_signal_connect(dialog, "destroy", G_CALLBACK(OnDialogDestroy), &r);
    // The callback passed to Gtk_OnWithdrawn answers the dialog as closed.
    Gtk_OnWithdrawn(dialog, [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT); });
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Above the game window and above the windows that stay on top (the
    // debugger's), which would hide it otherwise.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    Gtk_KeepAboveActive(GTK_WINDOW(dialog));
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    int id = GTK_RESPONSE_DELETE_EVENT;
    while (true) {
        // Runs the application's pump until a response is recorded.
        Desktop_ModalLoop([&r] { return r.answered; });
        if (!r.answered) break;  // the application is ending
        // A response given while `accept` runs (it may show a question) is
        // the next one to check, not lost.
        id = r.id;
        r.answered = false;
        // A destroyed window ends the wait as closed without asking accept.
        if (r.gone) {
            id = GTK_RESPONSE_DELETE_EVENT;
            break;
        }
        // With no accept function every response ends the wait. A refused response goes round
        // again, with the dialog still shown.
        if (!accept || accept(id)) break;
    }
    g_signal_handlers_disconnect_by_data(dialog, &r);
    // The result is GTK_RESPONSE_DELETE_EVENT when the pump ended before any answer.
    return id;
}

// Destroys the window and drops RunDialog's reference, so widget values must be read before this
// call.
void EndDialog(GtkWidget* dialog) {
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
}

// The swatch a colour chooser has selected (the colour it shows), if any.
GtkWidget* SelectedSwatch(GtkWidget* root) {
    // The search runs depth first over every child, including internal ones reached through
    // gtk_container_forall. It returns the first focusable GtkColorSwatch in the selected state.
    if ((gtk_widget_get_state_flags(root) & GTK_STATE_FLAG_SELECTED) &&
        std::string(G_OBJECT_TYPE_NAME(root)) == "GtkColorSwatch" && gtk_widget_get_can_focus(root))
        return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    // Children are gathered first and searched afterwards, so the recursion does not run inside
    // the forall callback.
    std::vector<GtkWidget*> kids;
    gtk_container_forall(
        GTK_CONTAINER(root),
        [](GtkWidget* w, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(w); }, &kids);
    for (GtkWidget* k : kids)
        if (GtkWidget* found = SelectedSwatch(k)) return found;
    return nullptr;
}

std::string CurrentFolder() {
    std::error_code ec;
    // An error is reported through ec, and the result is then an empty path.
    return std::filesystem::current_path(ec).string();
}

bool IsFolder(const std::string& p) {
    std::error_code ec;
    // Empty strings and paths that cannot be checked count as not a folder.
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace

int Desktop_MessageBox(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int defaultButton) {
    if (!Desktop_Available()) return -1;
    GtkWidget* d =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    // Each button's response id is its index, so an id maps straight back to buttons[i].
    for (std::size_t i = 0; i < buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(d), Gtk_Mnemonic(buttons[i]).c_str(), static_cast<int>(i));
    if (defaultButton >= 0 && defaultButton < static_cast<int>(buttons.size()))
        gtk_dialog_set_default_response(GTK_DIALOG(d), defaultButton);
    const int id = RunDialog(d);
    EndDialog(d);
    // Closing the dialog, or any id outside the buttons such as GTK_RESPONSE_DELETE_EVENT, gives
    // -1.
    return id >= 0 && id < static_cast<int>(buttons.size()) ? id : -1;
}

std::optional<std::string> Desktop_InputQuery(const std::string& caption, const std::string& prompt,
                                              const std::string& value) {
    if (!Desktop_Available()) return std::nullopt;
    GtkWidget* d = gtk_dialog_new_with_buttons(caption.c_str(), nullptr, GTK_DIALOG_MODAL, "_Cancel",
                                               GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(d));
    gtk_container_set_border_width(GTK_CONTAINER(area), 8);
    gtk_box_set_spacing(GTK_BOX(area), 6);
    GtkWidget* label = gtk_label_new(prompt.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_name(entry, "QueryEdit");
    gtk_entry_set_text(GTK_ENTRY(entry), value.c_str());
    // Enter in the entry gives the default response, OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 40);
    gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
    gtk_widget_show_all(area);
    const int id = RunDialog(d);
    std::optional<std::string> answer;
    // The entry is read before EndDialog destroys it.
    if (id == GTK_RESPONSE_OK) answer = gtk_entry_get_text(GTK_ENTRY(entry));
    EndDialog(d);
    return answer;
}

std::optional<unsigned> Desktop_ChooseColor(const std::string& title, unsigned rgb) {
    if (!Desktop_Available()) return std::nullopt;
    GtkWidget* d = gtk_color_chooser_dialog_new(title.c_str(), nullptr);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(d), FALSE);
    const GdkRGBA start = Gtk_Rgba(rgb);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d), &start);
    // The focus starts on the swatch of the colour offered, so that Enter
    // answers it.
    if (GtkWidget* swatch = SelectedSwatch(d)) gtk_window_set_focus(GTK_WINDOW(d), swatch);
    const int id = RunDialog(d);
    std::optional<unsigned> answer;
    if (id == GTK_RESPONSE_OK) {
        GdkRGBA c;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d), &c);
        // Each channel is clamped to [0, 1] and rounded to 0–255, so 0.5 gives 128; the result
        // packs as 0xRRGGBB.
        auto ch = [](double v) { return static_cast<unsigned>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
        answer = ch(c.red) << 16 | ch(c.green) << 8 | ch(c.blue);
    }
    EndDialog(d);
    return answer;
}

// Parses alternating name and pattern parts split by '|', with patterns split by ';' and trimmed
// of spaces: "Text|*.txt; *.log|All|*.*" gives two filters. A trailing odd part is dropped, and a
// pair without a non-empty pattern is skipped.
std::vector<RFileFilter> Desktop_ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= makes a trailing '|' yield a final empty part, and an empty filter string yields
    // one empty part and so no pairs.
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<RFileFilter> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        RFileFilter f;
        f.name = parts[i];
        std::size_t s = 0;
        const std::string& pats = parts[i + 1];
        while (s <= pats.size()) {
            std::size_t semi = pats.find(';', s);
            if (semi == std::string::npos) semi = pats.size();
            std::string p = pats.substr(s, semi - s);
            // For a pattern of only spaces, find_first_not_of gives npos and this erase empties
            // it, so it is skipped below.
            p.erase(0, p.find_first_not_of(' '));
            p.erase(p.find_last_not_of(' ') + 1);
            if (!p.empty()) f.patterns.push_back(p);
            s = semi + 1;
        }
        if (!f.patterns.empty()) out.push_back(std::move(f));
    }
    return out;
}

namespace {

// Both "*.*" and "*" accept every name, including names without a dot, which fnmatch would reject
// for "*.*".
bool MatchesAll(const std::string& pattern) { return pattern == "*.*" || pattern == "*"; }

gboolean FilterMatches(const GtkFileFilterInfo* info, gpointer data) {
    const auto* patterns = static_cast<const std::vector<std::string>*>(data);
    const char* name = info->display_name;
    // Entries without a display name never match.
    if (!name) return FALSE;
    for (const std::string& p : *patterns)
        if (MatchesAll(p) || fnmatch(p.c_str(), name, FNM_CASEFOLD) == 0) return TRUE;
    return FALSE;
}

// Frees the copy of the patterns that each GTK filter owns.
void FreePatterns(gpointer data) { delete static_cast<std::vector<std::string>*>(data); }

bool FilterTakesAll(const RFileFilter& f) { return std::any_of(f.patterns.begin(), f.patterns.end(), MatchesAll); }

std::optional<std::string> ChosenFile(GtkWidget* d) {
    // The caller owns the string GTK returns, so it is copied and freed here.
    gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    if (!f) return std::nullopt;
    std::string out = f;
    g_free(f);
    return out;
}

}  // namespace

std::optional<std::string> Desktop_ChooseFile(const RFileChooser& how) {
    if (!Desktop_Available()) return std::nullopt;
    const GtkFileChooserAction action = how.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = how.title.empty() ? (how.save ? "Save As" : "Open") : how.title;
    GtkWidget* d = gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                               how.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_local_only(fc, TRUE);
    std::vector<GtkFileFilter*> filters;
    for (const RFileFilter& f : how.filters) {
        GtkFileFilter* g = gtk_file_filter_new();
        gtk_file_filter_set_name(g, f.name.c_str());
        // Each filter gets its own heap copy of the patterns, which FreePatterns frees. filters[i]
        // keeps the pointer so the active filter can be mapped back to how.filters[i].
        gtk_file_filter_add_custom(g, GTK_FILE_FILTER_DISPLAY_NAME, FilterMatches,
                                   new std::vector<std::string>(f.patterns), FreePatterns);
        gtk_file_chooser_add_filter(fc, g);
        filters.push_back(g);
    }
    namespace fs = std::filesystem;
    // The starting folder is how.folder when it exists, else the current directory; an existing
    // folder in how.name's path overrides both.
    std::string folder = IsFolder(how.folder) ? how.folder : CurrentFolder();
    fs::path offered(how.name);
    if (offered.has_parent_path() && IsFolder(offered.parent_path().string())) folder = offered.parent_path().string();
    gtk_file_chooser_set_current_folder(fc, folder.c_str());
    const std::string name = offered.filename().string();
    // Saving proposes the bare name even if no such file exists. Opening preselects the name only
    // when it is a regular file in the chosen folder.
    if (how.save) {
        if (!name.empty()) gtk_file_chooser_set_current_name(fc, name.c_str());
    } else if (!name.empty()) {
        std::error_code ec;
        const fs::path full = fs::path(folder) / name;
        if (fs::is_regular_file(full, ec)) gtk_file_chooser_set_filename(fc, full.string().c_str());
    }
    std::string result;
    const int id = RunDialog(d, [&](int id) {
        // Cancel and close are always accepted.
        if (id != GTK_RESPONSE_ACCEPT) return true;
        // The selection is set asynchronously; without one the answer waits.
        auto chosen = ChosenFile(d);
        if (!chosen) return false;
        fs::path p(*chosen);
        GtkFileFilter* active = gtk_file_chooser_get_filter(fc);
        bool all = true;
        // all stays true when no filter is active or when the active filter is not one of these.
        for (std::size_t i = 0; i < filters.size(); ++i)
            if (filters[i] == active) all = FilterTakesAll(how.filters[i]);
        // The default extension is added only when the name has none and the active filter does
        // not take every file: "notes" with defaultExt "txt" becomes "notes.txt".
        if (!how.defaultExt.empty() && !p.has_extension() && !all) p += "." + how.defaultExt;
        std::error_code ec;
        const bool exists = fs::exists(p, ec);
        // An open that must name an existing regular file is refused otherwise, and the dialog
        // stays up.
        if (!how.save && how.mustExist && !fs::is_regular_file(p, ec)) return false;
        // The question runs modally over the chooser. "No" (button 1, the default) or closing the
        // question keeps the chooser open.
        if (how.save && how.confirmOverwrite && exists &&
            Desktop_MessageBox(title, p.string() + " already exists.\nDo you want to replace it?", {"&Yes", "&No"},
                               1) != 0)
            return false;
        // result is written only by an accepted answer, so it is read only when id is
        // GTK_RESPONSE_ACCEPT.
        result = p.string();
        return true;
    });
    EndDialog(d);
    if (id != GTK_RESPONSE_ACCEPT) return std::nullopt;
    return result;
}

std::optional<std::string> Desktop_ChooseFolder(const std::string& title, const std::string& start,
                                                const std::string& root) {
    if (!Desktop_Available()) return std::nullopt;
    GtkWidget* d = gtk_file_chooser_dialog_new(title.empty() ? "Select Folder" : title.c_str(), nullptr,
                                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL,
                                               "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_local_only(fc, TRUE);
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool rooted = IsFolder(root);
    // root is canonicalised so that chosen folders can be compared with it lexically.
    const fs::path base = rooted ? fs::weakly_canonical(root, ec) : fs::path();
    // The first folder shown is start when it exists, else root when it exists, else the current
    // directory.
    const std::string first = IsFolder(start) ? start : rooted ? root : CurrentFolder();
    gtk_file_chooser_set_current_folder(fc, first.c_str());
    if (rooted) gtk_file_chooser_add_shortcut_folder(fc, base.string().c_str(), nullptr);
    std::string result;
    const int id = RunDialog(d, [&](int id) {
        if (id != GTK_RESPONSE_ACCEPT) return true;
        auto chosen = ChosenFile(d);
        if (!chosen) return false;
        if (rooted) {
            const fs::path p = fs::weakly_canonical(*chosen, ec);
            auto rel = p.lexically_relative(base);
            // An empty relative path (no common root) or one starting with ".." lies outside root;
            // root itself gives "." and is accepted.
            if (rel.empty() || *rel.begin() == "..") {
                gtk_widget_error_bell(d);
                return false;
            }
        }
        result = *chosen;
        return true;
    });
    EndDialog(d);
    if (id != GTK_RESPONSE_ACCEPT) return std::nullopt;
    return result;
}

// --- popup menu ---

namespace {

struct RMenuRun {
    // chosen is the activated item's index, or -1; done is set when the menu closes.
    int chosen = -1;
    bool done = false;
};

void OnPopupDeactivate(GtkMenuShell*, gpointer data) { static_cast<RMenuRun*>(data)->done = true; }

void OnPopupItem(GtkMenuItem* item, gpointer data) {
    // Each item carries its index as "runner-index", so one handler serves every item.
    static_cast<RMenuRun*>(data)->chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "runner-index"));
}

// Access keys: a caption's own "&" mark, else its first letter or digit that
// no item before it took.
std::vector<std::string> AutoMnemonics(const std::vector<std::string>& captions) {
    // The first pass collects explicitly marked keys, so automatic picks in the second pass never
    // take them, even for a caption listed earlier.
    std::set<char> taken;
    std::vector<std::string> out;
    for (const std::string& c : captions) {
        int mark = -1;
        const std::string plain = Widget_StripAccessKey(c, &mark);
        if (mark >= 0) taken.insert(static_cast<char>(std::tolower(static_cast<unsigned char>(plain[mark]))));
    }
    for (const std::string& c : captions) {
        int mark = -1;
        const std::string plain = Widget_StripAccessKey(c, &mark);
        if (mark < 0)
            for (std::size_t i = 0; i < plain.size(); ++i) {
                const unsigned char ch = static_cast<unsigned char>(plain[i]);
                // Only ASCII letters and digits are candidates, compared in lower case: "Open"
                // then "Options" get O and p.
                if (ch < 0x80 && std::isalnum(ch) && !taken.count(static_cast<char>(std::tolower(ch)))) {
                    taken.insert(static_cast<char>(std::tolower(ch)));
                    mark = static_cast<int>(i);
                    break;
                }
            }
        std::string m;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (static_cast<int>(i) == mark) m += '_';
            // GTK marks mnemonics with '_', so a literal underscore is doubled, and a single one
            // goes before the chosen key.
            m += plain[i] == '_' ? std::string("__") : std::string(1, plain[i]);
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace

int Desktop_PopupMenu(int screenX, int screenY, const std::vector<std::string>& captions) {
    if (!Desktop_Available()) return -1;
    // ref_sink takes the floating reference, so the menu lives past gtk_widget_destroy until the
    // final unref.
    GtkWidget* menu = g_object_ref_sink(gtk_menu_new());
    RMenuRun run;
    const std::vector<std::string> labels = AutoMnemonics(captions);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // A caption of exactly "-" makes a separator, which gets no activate handler.
        GtkWidget* item =
            captions[i] == "-" ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_mnemonic(labels[i].c_str());
        g_object_set_data(G_OBJECT(item), "runner-index", GINT_TO_POINTER(static_cast<int>(i)));
        if (captions[i] != "-") g_signal_connect(item, "activate", G_CALLBACK(OnPopupItem), &run);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show(item);
    }
    g_signal_connect(menu, "deactivate", G_CALLBACK(OnPopupDeactivate), &run);
    GdkRectangle at{screenX, screenY, 1, 1};
    // The menu takes the pointer and keyboard from the event that opened it;
    // a game opens it from its code, so a press of the pointer stands in.
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
        trigger = gdk_event_new(GDK_BUTTON_PRESS);
        // The event holds a reference to its window, which gdk_event_free drops, hence the extra
        // reference.
        trigger->button.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));
        trigger->button.time = GDK_CURRENT_TIME;
        trigger->button.button = 1;
        trigger->button.x_root = screenX;
        trigger->button.y_root = screenY;
        gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    }
    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    // gtk_get_current_event returns a copy, so the event from either path is freed here.
    gdk_event_free(trigger);
    // A menu that failed to show would never deactivate, so the wait ends at once.
    if (!gtk_widget_get_visible(menu)) run.done = true;
    Desktop_ModalLoop([&run] { return run.done; });
    // If the pump stopped before the menu closed, the menu is closed here.
    if (!run.done) gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    g_signal_handlers_disconnect_by_data(menu, &run);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    // The result is -1 when no item was activated.
    return run.chosen;
}

// --- printing ---

namespace {

// The print callbacks share this job. lines and insetUnits are set before the run; OnBeginPrint
// fills in lineHeight and linesPerPage, which OnDrawPage then uses.
struct RPrintJob {
    std::vector<std::string> lines;
    int insetUnits = 0;
    int linesPerPage = 1;
    double lineHeight = 1;
    PangoFontDescription* font = nullptr;
};

double Inset(GtkPrintContext* ctx, const RPrintJob& job) {
    const double dpi = gtk_print_context_get_dpi_x(ctx);
    // insetUnits are converted to points at 72 per inch using the context's horizontal resolution:
    // 60 units at 600 dpi gives 7.2 points.
    return dpi > 0 ? job.insetUnits * 72.0 / dpi : 0.0;
}

void OnBeginPrint(GtkPrintOperation* op, GtkPrintContext* ctx, gpointer data) {
    auto* job = static_cast<RPrintJob*>(data);
    PangoLayout* layout = gtk_print_context_create_pango_layout(ctx);
    pango_layout_set_font_description(layout, job->font);
    // "Xg" spans both an ascender and a descender, so its height is a full line's.
    pango_layout_set_text(layout, "Xg", -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    g_object_unref(layout);
    job->lineHeight = std::max(1.0, static_cast<double>(h) / PANGO_SCALE);
    const double usable = gtk_print_context_get_height(ctx) - 2 * Inset(ctx, *job);
    // A page of 842 points with 36-point insets and 12-point lines fits (842 − 72) / 12 = 64
    // lines.
    job->linesPerPage = std::max(1, static_cast<int>(usable / job->lineHeight));
    const int pages =
        std::max<int>(1, (static_cast<int>(job->lines.size()) + job->linesPerPage - 1) / job->linesPerPage);
    gtk_print_operation_set_n_pages(op, pages);
}

void OnDrawPage(GtkPrintOperation*, GtkPrintContext* ctx, int page, gpointer data) {
    auto* job = static_cast<RPrintJob*>(data);
    cairo_t* cr = gtk_print_context_get_cairo_context(ctx);
    const double inset = Inset(ctx, *job);
    const double width = gtk_print_context_get_width(ctx) - 2 * inset;
    PangoLayout* layout = gtk_print_context_create_pango_layout(ctx);
    pango_layout_set_font_description(layout, job->font);
    pango_layout_set_width(layout, static_cast<int>(std::max(1.0, width) * PANGO_SCALE));
    // Lines wider than the printable width end in an ellipsis instead of wrapping, so each text
    // line takes exactly one layout line.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::size_t first = static_cast<std::size_t>(page) * static_cast<std::size_t>(job->linesPerPage);
    // page is zero-based, and the last page stops at the end of the lines.
    for (int i = 0; i < job->linesPerPage && first + i < job->lines.size(); ++i) {
        pango_layout_set_text(layout, job->lines[first + i].c_str(), -1);
        cairo_move_to(cr, inset, inset + i * job->lineHeight);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
}

}  // namespace

bool Desktop_PrintText(const std::string& title, const std::string& text, int insetUnits, const std::string& pdfFile) {
    if (!Desktop_Available()) return false;
    RPrintJob job;
    job.insetUnits = std::max(0, insetUnits);
    std::size_t start = 0;
    // Splits at '\n' and drops a trailing '\r'. A final newline adds no empty line, because the
    // loop stops once start reaches the end.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        job.lines.push_back(std::move(line));
        start = end + 1;
    }
    job.font = pango_font_description_from_string("Courier New 10");
    GtkPrintOperation* op = gtk_print_operation_new();
    gtk_print_operation_set_job_name(op, title.c_str());
    // The context then measures in points, the unit Inset converts to.
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    g_signal_connect(op, "begin-print", G_CALLBACK(OnBeginPrint), &job);
    g_signal_connect(op, "draw-page", G_CALLBACK(OnDrawPage), &job);
    GtkPrintOperationResult res;
    // With a file name the job is exported straight to that file, without a dialog.
    if (!pdfFile.empty()) {
        gtk_print_operation_set_export_filename(op, pdfFile.c_str());
        res = gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_EXPORT, nullptr, nullptr);
    } else {
        // Asynchronous, so that the wait for the dialog and the printing is
        // the application's pump.
        gtk_print_operation_set_allow_async(op, TRUE);
        struct RDone {
            bool done = false;
            GtkPrintOperationResult result = GTK_PRINT_OPERATION_RESULT_CANCEL;
        } done;
        g_signal_connect(op, "done", G_CALLBACK(+[](GtkPrintOperation*, GtkPrintOperationResult r, gpointer data) {
                             auto* d = static_cast<RDone*>(data);
                             d->done = true;
                             d->result = r;
                         }),
                         &done);
        res = gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, nullptr, nullptr);
        // When the run is still in progress, the final result arrives through the "done" signal,
        // which the pump waits for.
        if (res == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) {
            Desktop_ModalLoop([&done] { return done.done; });
            res = done.result;
        }
        // done lives in this call's frame, so its handler is removed before leaving.
        g_signal_handlers_disconnect_by_data(op, &done);
    }
    g_object_unref(op);
    pango_font_description_free(job.font);
    // Only GTK_PRINT_OPERATION_RESULT_APPLY counts as printed; cancel, error and a run still in
    // progress give false.
    return res == GTK_PRINT_OPERATION_RESULT_APPLY;
}
