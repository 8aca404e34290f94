// The widgets of Platform_Widgets.h on GTK 3. Each keeps its state in the
// C++ object and mirrors it into its GTK widget while the toolkit runs.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>

#include "platform/Platform_Desktop.h"
#include "platform/Platform_Widgets.h"
#include "platform/gtk/Gtk_Private.h"

// Single "&" marks are dropped and "&&" becomes "&"; accessIndex receives the byte offset in the
// result of the first "&" that has a character after it, else -1. "Save && &Quit" gives "Save &
// Quit" with index 7; a trailing "&" is simply dropped.
std::string Widget_StripAccessKey(const std::string& caption, int* accessIndex) {
    std::string out;
    int mark = -1;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out += caption[i];
            continue;
        }
        if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (i + 1 < caption.size() && mark < 0) {
            mark = static_cast<int>(out.size());
        }
    }
    if (accessIndex) *accessIndex = mark;
    return out;
}

// --- TWidget ---

namespace {

void ApplyCursorTo(GtkWidget* w, TCursor c) {
    // Before realization there is no GdkWindow; OnRealizeCursor applies the stored cursor once
    // there is one.
    if (!gtk_widget_get_realized(w)) return;
    // A text view shows its own cursor over its text.
    if (GTK_IS_TEXT_VIEW(w)) {
        if (GdkWindow* text = gtk_text_view_get_window(GTK_TEXT_VIEW(w), GTK_TEXT_WINDOW_TEXT))
            gdk_window_set_cursor(text, c == TCursor::Default ? nullptr : Gtk_Cursor(c));
        return;
    }
    // A widget without a window of its own gets no cursor here.
    if (gtk_widget_get_has_window(w)) gdk_window_set_cursor(gtk_widget_get_window(w), Gtk_Cursor(c));
}

// Reads the cursor at realize time, so a SetCursor made before the widget was realized still takes
// effect.
void OnRealizeCursor(GtkWidget* w, gpointer data) { ApplyCursorTo(w, static_cast<TWidget*>(data)->Cursor()); }

}  // namespace

// Each pointer holds the reference sunk in SetNative. Destroying the outer widget also destroys
// its child, but the native widget's own reference keeps the object alive until its unref.
TWidget::~TWidget() {
    for (void* p : {w_outer, w_native}) {
        if (!p) continue;
        gtk_widget_destroy(GW(p));
        g_object_unref(p);
    }
}

// Expects a non-null widget, since the realize handler is connected to it. Both widgets are sunk,
// so the C++ object owns them. Showing the outer widget does not show its child, so the native one
// is shown here; the visibility stored before is then applied.
void TWidget::SetNative(void* widget, void* outer) {
    w_native = widget;
    w_outer = outer;
    for (void* p : {w_native, w_outer})
        if (p) g_object_ref_sink(p);
    g_signal_connect(GW(w_native), "realize", G_CALLBACK(OnRealizeCursor), this);
    if (w_outer) gtk_widget_show(GW(w_native));
    gtk_widget_set_visible(GW(Outer()), w_visible);
}

// Negative sizes are stored as 0 and requests are at least 1x1: SetBounds(10, 20, -5, 30) stores
// width 0 and requests 1x30. The position reaches GTK only when the parent is a GtkFixed;
// otherwise it is only stored.
void TWidget::SetBounds(int left, int top, int width, int height) {
    w_left = left;
    w_top = top;
    w_width = std::max(0, width);
    w_height = std::max(0, height);
    GtkWidget* o = GW(Outer());
    if (!o) return;
    gtk_widget_set_size_request(o, std::max(1, w_width), std::max(1, w_height));
    GtkWidget* parent = gtk_widget_get_parent(o);
    if (parent && GTK_IS_FIXED(parent)) gtk_fixed_move(GTK_FIXED(parent), o, w_left, w_top);
}

void TWidget::SetVisible(bool on) {
    w_visible = on;
    if (Outer()) gtk_widget_set_visible(GW(Outer()), on);
}

void TWidget::SetEnabled(bool on) {
    w_enabled = on;
    // Applied to the outer widget, so a scrolled window's bars grey out with its content.
    if (w_native) gtk_widget_set_sensitive(GW(Outer()), on);
}

void TWidget::SetHint(const std::string& text) {
    w_hint = text;
    // An empty hint removes the tooltip rather than showing an empty one.
    if (w_native) gtk_widget_set_tooltip_text(GW(w_native), text.empty() ? nullptr : text.c_str());
}

void TWidget::SetName(const std::string& name) {
    if (w_native) gtk_widget_set_name(GW(w_native), name.c_str());
}

void TWidget::SetCursor(TCursor cursor) {
    // Stored even when unrealized, for the realize handler to apply.
    w_cursor = cursor;
    if (w_native) ApplyCursorTo(GW(w_native), cursor);
}

void TWidget::Focus() {
    if (w_native) gtk_widget_grab_focus(GW(w_native));
}

// --- TTextLabel ---

TTextLabel::TTextLabel() {
    // Without the desktop, the setters only store their values and Apply returns at once.
    if (!Desktop_Available()) return;
    SetNative(gtk_label_new(""));
    Apply();
}

void TTextLabel::SetText(const std::string& text) {
    l_text = text;
    Apply();
}
void TTextLabel::SetFont(const TFontSpec& font) {
    l_font = font;
    Apply();
}
void TTextLabel::SetAlignment(TAlignment a) {
    l_align = a;
    Apply();
}
void TTextLabel::SetVerticalCenter(bool on) {
    l_vcenter = on;
    Apply();
}
void TTextLabel::SetWrap(bool on) {
    l_wrap = on;
    Apply();
}

namespace {

// The 0xRRGGBB colour is widened to 16 bits per channel by times 257, so 0xFF becomes 65535 and
// 0x80 becomes 32896. The caller unrefs the list.
PangoAttrList* LabelAttributes(const TFontSpec& f) {
    PangoAttrList* attrs = pango_attr_list_new();
    PangoFontDescription* d = Gtk_FontDescription(f);
    pango_attr_list_insert(attrs, pango_attr_font_desc_new(d));
    pango_font_description_free(d);
    const uint32_t c = f.color;
    pango_attr_list_insert(attrs, pango_attr_foreground_new(static_cast<guint16>(((c >> 16) & 255) * 257),
                                                            static_cast<guint16>(((c >> 8) & 255) * 257),
                                                            static_cast<guint16>((c & 255) * 257)));
    return attrs;
}

}  // namespace

namespace {

// The text broken into lines at `width` pixels as the label lays it out.
std::string BrokenLines(GtkWidget* label, const std::string& text, PangoAttrList* attrs, int width) {
    // Laid out with the label's attributes and word-or-character wrapping, so the lines match what
    // the label would show.
    PangoLayout* layout = gtk_widget_create_pango_layout(label, text.c_str());
    pango_layout_set_attributes(layout, attrs);
    pango_layout_set_width(layout, std::max(1, width) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Line indices are byte offsets into the layout's own copy of the text, so the slices are
    // taken from that copy.
    const std::string t = pango_layout_get_text(layout);
    std::string out;
    std::size_t done = 0;  // the text up to here is in `out`
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const auto* line = static_cast<PangoLayoutLine*>(l->data);
        const auto start = static_cast<std::size_t>(line->start_index);
        // Bytes between the previous line's end and this line's start are the text's own newline:
        // "a\nb" gives lines at 0 and 2, and byte 1 is copied. "one two" wrapped after "one "
        // gives lines at 0 and 4 and the result "one \ntwo".
        if (start > done) {
            out += t.substr(done, start - done);  // the text's own line break
        } else if (start > 0) {
            // A break of the wrapping: blanks before it stay at the line's end.
            out += '\n';
        }
        out += t.substr(start, static_cast<std::size_t>(line->length));
        done = start + static_cast<std::size_t>(line->length);
    }
    // The min keeps substr within the text when done reaches its end.
    out += t.substr(std::min(done, t.size()));
    g_object_unref(layout);
    return out;
}

}  // namespace

void TTextLabel::Apply() {
    if (!Native()) return;
    GtkLabel* l = GTK_LABEL(Native());
    PangoAttrList* attrs = LabelAttributes(l_font);
    // A wrapped text is broken into lines here, at the label's width: the
    // label then asks for the size of those lines (wrapping itself, it
    // would ask for the width of one long line, or the height of a narrow
    // column, and resize the window around it).
    const bool breakHere = l_wrap && Width() > 0;
    // Width 0, a label not yet placed, leaves the wrapping to GTK until it has a width.
    gtk_label_set_text(l, breakHere ? BrokenLines(GW(Native()), l_text, attrs, Width()).c_str() : l_text.c_str());
    gtk_label_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    // Left maps to 0, Center to 0.5, and any other alignment to 1.
    const float x = l_align == TAlignment::Left ? 0.0f : l_align == TAlignment::Center ? 0.5f : 1.0f;
    gtk_label_set_xalign(l, x);
    gtk_label_set_yalign(l, l_vcenter ? 0.5f : 0.0f);
    gtk_label_set_justify(l, l_align == TAlignment::Left     ? GTK_JUSTIFY_LEFT
                             : l_align == TAlignment::Center ? GTK_JUSTIFY_CENTER
                                                             : GTK_JUSTIFY_RIGHT);
    // GTK wraps only when the text was not already broken here.
    gtk_label_set_line_wrap(l, l_wrap && !breakHere);
    gtk_label_set_line_wrap_mode(l, PANGO_WRAP_WORD_CHAR);
}

// Uses the same font, width and wrap mode as BrokenLines, so the height matches what Apply shows
// at that width; -1 when there is no widget.
int TTextLabel::WrappedHeight(int width) const {
    if (!Native()) return -1;
    PangoLayout* layout = gtk_widget_create_pango_layout(GW(Native()), l_text.c_str());
    PangoAttrList* attrs = LabelAttributes(l_font);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_width(layout, std::max(1, width) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return h;
}

// --- TTextEntry ---

namespace {

void OnEntryChanged(GtkEditable*, gpointer data) {
    auto* e = static_cast<TTextEntry*>(data);
    // gtk_entry_set_text emits "changed" as well, so OnChange also runs for SetText, not only for
    // typing.
    if (e->OnChange) e->OnChange();
}

}  // namespace

TTextEntry::TTextEntry() {
    if (!Desktop_Available()) return;
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(e), FALSE);
    SetNative(e);
    g_signal_connect(e, "changed", G_CALLBACK(OnEntryChanged), this);
    Apply();
}

void TTextEntry::SetText(const std::string& text) {
    e_text = text;
    if (Native()) gtk_entry_set_text(GTK_ENTRY(Native()), text.c_str());
}

std::string TTextEntry::Text() const {
    // With a widget the text is read back from it, so the user's edits are seen; e_text is the
    // value only without the toolkit.
    if (Native()) return gtk_entry_get_text(GTK_ENTRY(Native()));
    return e_text;
}

void TTextEntry::SelectAll() {
    if (Native()) gtk_editable_select_region(GTK_EDITABLE(Native()), 0, -1);
}

void TTextEntry::SetFont(const TFontSpec& font) {
    e_font = font;
    Apply();
}

void TTextEntry::SetBackground(uint32_t rgb) {
    e_back = rgb;
    e_backSet = true;
    Apply();
}

void TTextEntry::Apply() {
    if (!Native()) return;
    // As tall as its place: the theme's minimum height and padding would
    // make it taller than the height it is given.
    std::string css = "entry { min-height: 0; padding-top: 1px; padding-bottom: 1px; " + Gtk_FontCss(e_font) +
                      " color: " + Gtk_ColorCss(e_font.color) + ";";
    // background-image is cleared so a theme's image does not cover the colour.
    if (e_backSet) css += " background-color: " + Gtk_ColorCss(e_back) + "; background-image: none;";
    // The caret follows the text colour, so it shows on any background.
    css += " caret-color: " + Gtk_ColorCss(e_font.color) + "; }";
    Gtk_SetCss(GW(Native()), css);
}

// --- TPaintBox ---

namespace {

gboolean OnPaintBoxDraw(GtkWidget* w, cairo_t* cr, gpointer data) {
    auto* box = static_cast<TPaintBox*>(data);
    if (!box->OnPaint) return FALSE;
    // A fresh bitmap of the allocated size, filled with 0, each time GTK draws; without OnPaint
    // the default drawing runs.
    TBitmap b(gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w), 0);
    box->OnPaint(b);
    cairo_surface_t* s = Gtk_Surface(b);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(s);
    return FALSE;
}

// GDK numbers left 1, middle 2, right 3; the platform uses left 1, right 2, middle 3. Any other
// button, such as 8 or 9, is reported as 1.
int ButtonOf(guint b) { return b == 3 ? 2 : b == 2 ? 3 : 1; }

gboolean OnPaintBoxPress(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* box = static_cast<TPaintBox*>(data);
    // Only single presses: GDK's double- and triple-press events are ignored, so a double click
    // gives two downs. TRUE stops the press from going further.
    if (e->type != GDK_BUTTON_PRESS || !box->OnMouseDown) return FALSE;
    box->OnMouseDown(static_cast<int>(e->x), static_cast<int>(e->y), ButtonOf(e->button));
    return TRUE;
}

gboolean OnPaintBoxRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* box = static_cast<TPaintBox*>(data);
    if (!box->OnMouseUp) return FALSE;
    box->OnMouseUp(static_cast<int>(e->x), static_cast<int>(e->y), ButtonOf(e->button));
    return TRUE;
}

gboolean OnPaintBoxCrossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
    auto* box = static_cast<TPaintBox*>(data);
    // INFERIOR means the pointer crossed into or out of a child window while staying inside the
    // box, so no enter or leave is reported.
    if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    const auto& handler = e->type == GDK_ENTER_NOTIFY ? box->OnMouseEnter : box->OnMouseLeave;
    if (handler) handler();
    return FALSE;
}

}  // namespace

TPaintBox::TPaintBox(bool opaque) {
    if (!Desktop_Available()) return;
    // An event box without a window of its own paints over what is below it.
    GtkWidget* w = gtk_event_box_new();
    // Opaque boxes get a window of their own; the event masks are needed for the press, release
    // and crossing signals.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(w), opaque);
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                 GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK);
    gtk_widget_set_app_paintable(w, TRUE);
    SetNative(w);
    g_signal_connect(w, "draw", G_CALLBACK(OnPaintBoxDraw), this);
    g_signal_connect(w, "button-press-event", G_CALLBACK(OnPaintBoxPress), this);
    g_signal_connect(w, "button-release-event", G_CALLBACK(OnPaintBoxRelease), this);
    g_signal_connect(w, "enter-notify-event", G_CALLBACK(OnPaintBoxCrossing), this);
    g_signal_connect(w, "leave-notify-event", G_CALLBACK(OnPaintBoxCrossing), this);
}

void TPaintBox::Invalidate() {
    if (Native()) gtk_widget_queue_draw(GW(Native()));
}

TBitmap TPaintBox::Render() {
    // Paints off-screen at the stored size, with or without the toolkit.
    TBitmap b(Width(), Height(), 0);
    if (OnPaint) OnPaint(b);
    return b;
}

// --- TTextView ---

struct TTextView::Impl {
    // The buffer belongs to the view. plain carries SetFont's style for SetText and AppendLine.
    // styles caches the anonymous tags, both character styles and the paragraph tags whose keys
    // start with "p", and Clear removes them from the tag table.
    GtkTextBuffer* buffer = nullptr;  // owned by the view
    GtkTextTag* plain = nullptr;
    std::map<std::string, GtkTextTag*> styles;
    GtkTextTag* paragraph = nullptr;  // the paragraph being filled
    GtkTextTag* endStyle = nullptr;   // its end's character style
    bool firstParagraph = true;

    GtkTextTag* StyleTag(const TTextStyle& st) {
        // Two runs with the same font, size, flags and colour share one tag, so a long text does
        // not grow the tag table by one tag per run.
        const std::string key = st.font + "|" + std::to_string(st.size) + "|" + std::to_string(st.bold) +
                                std::to_string(st.italic) + std::to_string(st.underline) + "|" +
                                std::to_string(st.color);
        GtkTextTag*& tag = styles[key];
        if (!tag) {
            PangoFontDescription* d = Gtk_FontDescription(st.font, st.size, st.bold, st.italic);
            const GdkRGBA c = Gtk_Rgba(st.color);
            tag = gtk_text_buffer_create_tag(buffer, nullptr, "font-desc", d, "foreground-rgba", &c, "underline",
                                             st.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE, nullptr);
            pango_font_description_free(d);
        }
        return tag;
    }
    // Without the toolkit: the text and the view's first line.
    std::string text;
    int top = 0;
    bool caretAtEnd = true;
    // Used until SetFont is called.
    TFontSpec font{"Courier New", 10};
};

namespace {

// GTK takes only valid UTF-8 and drops a text that is not; a message built
// from a game's own bytes shows with its invalid bytes replaced instead.
std::string ValidUtf8(const std::string& text) {
    // Already valid text is returned unchanged; only invalid bytes are replaced.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* v = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = v ? v : "";
    g_free(v);
    return out;
}

gboolean OnTextViewPress(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* v = static_cast<TTextView*>(data);
    // TRUE only when OnClick is set, so the view's own handling of that press, such as caret
    // placement, is skipped.
    if (!v->OnClick || e->type != GDK_BUTTON_PRESS) return FALSE;
    v->OnClick();
    return TRUE;
}

}  // namespace

TTextView::TTextView() : v_impl(std::make_unique<Impl>()) {
    if (!Desktop_Available()) return;
    // Horizontal scrolling is never needed, since lines wrap at word or character boundaries.
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 2);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 2);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    SetNative(view, scroll);
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnTextViewPress), this);
    v_impl->buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    v_impl->plain = gtk_text_buffer_create_tag(v_impl->buffer, nullptr, nullptr);
    // Gives the plain tag its font and colour, which SetText and AppendLine rely on.
    SetFont(v_impl->font);
}

TTextView::~TTextView() = default;

void TTextView::SetBackground(uint32_t rgb) {
    if (!Native()) return;
    // The "text" node is the text area inside the view, where the theme draws the background.
    Gtk_SetCss(GW(Native()), "textview text { background-color: " + Gtk_ColorCss(rgb) + "; }");
}

void TTextView::SetScrollBar(bool on) {
    if (!Native()) return;
    // EXTERNAL shows no scrollbar yet keeps the view scrollable from code (SetTopLine,
    // ScrollToEnd), without sizing the widget to its content as NEVER would.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Outer()), GTK_POLICY_NEVER,
                                   on ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
}

void TTextView::SetFont(const TFontSpec& font) {
    v_impl->font = font;
    if (!Native()) return;
    PangoFontDescription* d = Gtk_FontDescription(font);
    const GdkRGBA c = Gtk_Rgba(font.color);
    // Changing the tag restyles text already inserted with it, not only later text.
    g_object_set(v_impl->plain, "font-desc", d, "foreground-rgba", &c, nullptr);
    pango_font_description_free(d);
}

void TTextView::SetText(const std::string& text) {
    std::string t;
    t.reserve(text.size());
    // Only a CR directly before LF is dropped: "a\r\nb\r" becomes "a\nb\r". The mirror keeps the
    // bytes as given; only the buffer gets the repaired UTF-8.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) t += text[i];
    v_impl->text = t;
    if (!Native()) return;
    gtk_text_buffer_set_text(v_impl->buffer, "", 0);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(v_impl->buffer, &end);
    t = ValidUtf8(t);
    gtk_text_buffer_insert_with_tags(v_impl->buffer, &end, t.c_str(), static_cast<int>(t.size()), v_impl->plain,
                                     nullptr);
}

void TTextView::AppendLine(const std::string& line) {
    // In the mirror, a newline is added first when the text so far does not end with one.
    if (!v_impl->text.empty() && v_impl->text.back() != '\n') v_impl->text += '\n';
    v_impl->text += line + "\n";
    if (!Native()) return;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(v_impl->buffer, &end);
    const std::string t = ValidUtf8(line + "\n");
    gtk_text_buffer_insert_with_tags(v_impl->buffer, &end, t.c_str(), static_cast<int>(t.size()), v_impl->plain,
                                     nullptr);
}

std::string TTextView::Text() const {
    if (!Native()) return v_impl->text;
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(v_impl->buffer, &a, &b);
    // FALSE leaves out invisible text and stands nothing in for embedded objects.
    gchar* t = gtk_text_buffer_get_text(v_impl->buffer, &a, &b, FALSE);
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

int TTextView::LineCount() const {
    if (Native()) return gtk_text_buffer_get_line_count(v_impl->buffer);
    // Counts newlines plus one, so "a\n" counts 2, as GTK counts the empty last line.
    return static_cast<int>(std::count(v_impl->text.begin(), v_impl->text.end(), '\n')) + 1;
}

void TTextView::Clear() {
    v_impl->text.clear();
    // The next run or paragraph starts a first paragraph again, with no newline before it.
    v_impl->firstParagraph = true;
    v_impl->top = 0;
    if (!Native()) return;
    gtk_text_buffer_set_text(v_impl->buffer, "", 0);
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(v_impl->buffer);
    // Both character and paragraph tags go; plain stays, since it is not in the map.
    for (auto& [key, tag] : v_impl->styles) gtk_text_tag_table_remove(table, tag);
    v_impl->styles.clear();
    v_impl->paragraph = v_impl->endStyle = nullptr;
}

void TTextView::AddParagraph(TAlignment align, int leftIndent, int firstIndent, const TTextStyle& endStyle) {
    if (!v_impl->firstParagraph) v_impl->text += '\n';
    const bool first = v_impl->firstParagraph;
    v_impl->firstParagraph = false;
    if (!Native()) return;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(v_impl->buffer, &end);
    // The line end of the paragraph before carries its alignment and style.
    if (!first)
        gtk_text_buffer_insert_with_tags(v_impl->buffer, &end, "\n", 1, v_impl->paragraph, v_impl->endStyle, nullptr);
    const std::string key = "p" + std::to_string(static_cast<int>(align)) + ":" + std::to_string(leftIndent) + ":" +
                            std::to_string(firstIndent);
    GtkTextTag*& tag = v_impl->styles[key];
    if (!tag)
        tag = gtk_text_buffer_create_tag(v_impl->buffer, nullptr, "justification",
                                         align == TAlignment::Left     ? GTK_JUSTIFY_LEFT
                                         : align == TAlignment::Center ? GTK_JUSTIFY_CENTER
                                                                       : GTK_JUSTIFY_RIGHT,
                                         "left-margin", std::max(0, leftIndent) + 2, "indent", firstIndent, nullptr);
    v_impl->paragraph = tag;
    v_impl->endStyle = v_impl->StyleTag(endStyle);
}

void TTextView::AddRun(const std::string& text, const TTextStyle& st) {
    // Without a paragraph, a left-aligned, unindented one is opened with the run's own style at
    // its end.
    if (v_impl->firstParagraph) AddParagraph(TAlignment::Left, 0, 0, st);
    v_impl->text += text;
    // An empty run changes nothing in the buffer.
    if (!Native() || text.empty()) return;
    GtkTextTag* tag = v_impl->StyleTag(st);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(v_impl->buffer, &end);
    const std::string t = ValidUtf8(text);
    gtk_text_buffer_insert_with_tags(v_impl->buffer, &end, t.c_str(), static_cast<int>(t.size()), tag,
                                     v_impl->paragraph, nullptr);
}

int TTextView::TopLine() const {
    // Before realization there is no layout to ask, so the stored value is returned.
    if (!Native() || !gtk_widget_get_realized(GW(Native()))) return v_impl->top;
    GdkRectangle r;
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(Native()), &r);
    GtkTextIter it;
    gtk_text_view_get_line_at_y(GTK_TEXT_VIEW(Native()), &it, r.y, nullptr);
    return gtk_text_iter_get_line(&it);
}

void TTextView::SetTopLine(int line) {
    // Clamped to the lines there are: with 5 lines, 9 gives 4 and -3 gives 0.
    v_impl->top = std::clamp(line, 0, std::max(0, LineCount() - 1));
    if (!Native()) return;
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line(v_impl->buffer, &it, v_impl->top);
    GtkTextMark* mark = gtk_text_buffer_get_mark(v_impl->buffer, "runner-top");
    // The mark is made once and then moved; left gravity keeps it at the line's start when text is
    // inserted there.
    if (!mark) mark = gtk_text_buffer_create_mark(v_impl->buffer, "runner-top", &it, TRUE);
    else gtk_text_buffer_move_mark(v_impl->buffer, mark, &it);
    // Aligned with yalign 0, the line goes to the top of the view; GTK scrolls once the layout is
    // ready.
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(Native()), mark, 0.0, TRUE, 0.0, 0.0);
}

void TTextView::ScrollToEnd() {
    v_impl->top = std::max(0, LineCount() - 1);
    if (!Native()) return;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(v_impl->buffer, &end);
    // The caret moves to the end so CaretAtEnd holds, and the view scrolls just far enough to show
    // it.
    gtk_text_buffer_place_cursor(v_impl->buffer, &end);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(Native()), gtk_text_buffer_get_insert(v_impl->buffer), 0.0, FALSE, 0.0,
                                 0.0);
}

void TTextView::CaretToStart() {
    v_impl->caretAtEnd = false;
    if (!Native()) return;
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(v_impl->buffer, &start);
    gtk_text_buffer_place_cursor(v_impl->buffer, &start);
}

bool TTextView::CaretAtEnd() const {
    if (!Native()) return v_impl->caretAtEnd;
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(v_impl->buffer, &caret, gtk_text_buffer_get_insert(v_impl->buffer));
    // The caret also counts as at the end just before a final newline: in "ab\n" the caret at 2
    // ends its line, and one step forward reaches the end. Only the local iterator moves.
    return gtk_text_iter_is_end(&caret) ||
           (gtk_text_iter_ends_line(&caret) && gtk_text_iter_forward_char(&caret) && gtk_text_iter_is_end(&caret));
}

// --- TGridView ---

struct TGridView::Impl {
    // rows keeps every cell, with or without the toolkit; the store shows the same strings.
    // selected is used only when there is no store.
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
    int selected = -1;
    GtkListStore* store = nullptr;
    std::vector<GtkTreeViewColumn*> columns;
    bool syncing = false;
};

namespace {

void OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    auto* g = static_cast<TGridView*>(data);
    // The index of the row's top-level path. The row is selected first, so SelectedRow matches it
    // inside OnActivate.
    const int row = gtk_tree_path_get_indices(path)[0];
    g->SelectRow(row);
    if (g->OnActivate) g->OnActivate(row);
}

}  // namespace

TGridView::TGridView() : g_impl(std::make_unique<Impl>()) {
    if (!Desktop_Available()) return;
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkWidget* view = gtk_tree_view_new();
    gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(view), GTK_TREE_VIEW_GRID_LINES_BOTH);
    // In browse mode one row stays selected once there are any, and the user cannot clear it.
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), GTK_SELECTION_BROWSE);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    SetNative(view, scroll);
    g_signal_connect(view, "row-activated", G_CALLBACK(OnRowActivated), this);
}

TGridView::~TGridView() {
    // The view holds its own reference to the model through gtk_tree_view_set_model.
    if (g_impl->store) g_object_unref(g_impl->store);
}

void TGridView::SetColumns(const std::vector<std::string>& titles) {
    g_impl->titles = titles;
    for (auto& r : g_impl->rows) r.resize(titles.size());
    if (!Native()) return;
    GtkTreeView* view = GTK_TREE_VIEW(Native());
    for (GtkTreeViewColumn* c : g_impl->columns) gtk_tree_view_remove_column(view, c);
    g_impl->columns.clear();
    // One string column per title; the old store is dropped and the view takes the new one below.
    std::vector<GType> types(titles.size(), G_TYPE_STRING);
    if (g_impl->store) g_object_unref(g_impl->store);
    g_impl->store = gtk_list_store_newv(static_cast<int>(types.size()), types.data());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        GtkCellRenderer* r = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* c =
            gtk_tree_view_column_new_with_attributes(titles[i].c_str(), r, "text", static_cast<int>(i), nullptr);
        gtk_tree_view_column_set_resizable(c, TRUE);
        gtk_tree_view_append_column(view, c);
        g_impl->columns.push_back(c);
    }
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(g_impl->store));
    // The count is read before the mirror is cleared, so SetRowCount appends as many rows to the
    // new store, which starts with none.
    const int n = RowCount();
    g_impl->rows.clear();
    SetRowCount(n);
}

const std::string& TGridView::ColumnTitle(int column) const {
    static const std::string empty;
    return column >= 0 && column < static_cast<int>(g_impl->titles.size())
               ? g_impl->titles[static_cast<std::size_t>(column)]
               : empty;
}

void TGridView::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= static_cast<int>(g_impl->columns.size())) return;
    GtkTreeViewColumn* c = g_impl->columns[static_cast<std::size_t>(column)];
    // Fixed sizing, at least 1 pixel wide; an unknown column is ignored.
    gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(c, std::max(1, width));
}

int TGridView::RowCount() const { return static_cast<int>(g_impl->rows.size()); }

void TGridView::SetRowCount(int rows) {
    // Negative counts become 0, and new rows get one empty string per column. The selection is
    // pulled back: with 3 rows, 5 becomes 2; with 0 rows it becomes -1.
    rows = std::max(0, rows);
    const int had = RowCount();
    g_impl->rows.resize(static_cast<std::size_t>(rows), std::vector<std::string>(g_impl->titles.size()));
    if (g_impl->selected >= rows) g_impl->selected = rows - 1;
    if (!g_impl->store) return;
    GtkTreeModel* m = GTK_TREE_MODEL(g_impl->store);
    for (int r = had; r < rows; ++r) {
        GtkTreeIter it;
        gtk_list_store_append(g_impl->store, &it);
    }
    // Rows are removed from the end backwards, so the indices still to visit stay valid.
    for (int r = had - 1; r >= rows; --r) {
        GtkTreeIter it;
        if (gtk_tree_model_iter_nth_child(m, &it, nullptr, r)) gtk_list_store_remove(g_impl->store, &it);
    }
}

void TGridView::SetCell(int column, int row, const std::string& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= static_cast<int>(g_impl->titles.size())) return;
    std::string& cell = g_impl->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    // Unchanged text does not touch the store; out-of-range cells are ignored.
    if (cell == text) return;
    cell = text;
    if (!g_impl->store) return;
    GtkTreeIter it;
    if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(g_impl->store), &it, nullptr, row))
        gtk_list_store_set(g_impl->store, &it, column, text.c_str(), -1);
}

const std::string& TGridView::Cell(int column, int row) const {
    static const std::string empty;
    // Out-of-range cells return a reference to one static empty string.
    if (row < 0 || row >= RowCount() || column < 0 || column >= static_cast<int>(g_impl->titles.size())) return empty;
    return g_impl->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int TGridView::SelectedRow() const {
    // With a store, the selection is read from the widget, and -1 means no row is selected.
    if (g_impl->store) {
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(Native()));
        GtkTreeModel* model = nullptr;
        GtkTreeIter it;
        if (!gtk_tree_selection_get_selected(sel, &model, &it)) return -1;
        GtkTreePath* path = gtk_tree_model_get_path(model, &it);
        const int row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        return row;
    }
    return g_impl->selected;
}

void TGridView::SelectRow(int row) {
    // Clamped into the rows there are: with 10 rows, -4 selects row 0.
    g_impl->selected = RowCount() == 0 ? -1 : std::clamp(row, 0, RowCount() - 1);
    if (!g_impl->store || g_impl->selected < 0) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(g_impl->selected, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(Native()), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

// --- TMenuBar ---

struct TMenuBar::Impl {
    // Each item lives on the heap, so the address given to its activate signal stays fixed as the
    // vector grows; id is its index.
    struct RItem {
        std::string caption, shortcut, hint;
        std::function<void()> action;
        bool enabled = true;
        GtkWidget* widget = nullptr;
        TMenuBar* bar = nullptr;
        int id = 0;
    };
    // Entries are nullptr without the toolkit, but still take their index.
    std::vector<GtkWidget*> menus;  // the submenus
    std::vector<std::unique_ptr<RItem>> items;
    GtkAccelGroup* accel = nullptr;
};

namespace {

// "Ctrl+Alt+R" -> key value and modifiers; false for a text it cannot read.
bool ParseShortcut(const std::string& text, guint& key, GdkModifierType& mods) {
    // The text is split at "+": the last part is the key and the parts before it are modifiers.
    // Modifier names other than "Ctrl", "Alt" and "Shift" (case-sensitive) are ignored. A single
    // character is lowercased into its key value; longer parts are GDK key names such as "F5".
    // "Ctrl+Shift+S" gives "s" with Control and Shift.
    key = 0;
    unsigned m = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (plus == std::string::npos) {
            if (part.size() == 1) key = gdk_unicode_to_keyval(static_cast<unsigned char>(std::tolower(part[0])));
            else key = gdk_keyval_from_name(part.c_str());
            break;
        }
        if (part == "Ctrl") m |= GDK_CONTROL_MASK;
        else if (part == "Alt") m |= GDK_MOD1_MASK;
        else if (part == "Shift") m |= GDK_SHIFT_MASK;
        start = plus + 1;
    }
    mods = static_cast<GdkModifierType>(m);
    return key != 0 && key != GDK_KEY_VoidSymbol;
}

// Clicks and accelerators both go through Activate, so the enabled check applies to each.
void OnMenuItemActivate(GtkMenuItem*, gpointer data) {
    auto* item = static_cast<TMenuBar::Impl::RItem*>(data);
    item->bar->Activate(item->id);
}

}  // namespace

TMenuBar::TMenuBar() : m_impl(std::make_unique<Impl>()) {
    if (!Desktop_Available()) return;
    SetNative(gtk_menu_bar_new());
    // The accelerators work only once AttachShortcuts adds this group to a window.
    m_impl->accel = gtk_accel_group_new();
}

TMenuBar::~TMenuBar() {
    if (m_impl->accel) g_object_unref(m_impl->accel);
}

int TMenuBar::AddMenu(const std::string& caption) {
    const int index = static_cast<int>(m_impl->menus.size());
    GtkWidget* menu = nullptr;
    if (Native()) {
        GtkWidget* top = gtk_menu_item_new_with_mnemonic(Gtk_Mnemonic(caption).c_str());
        menu = gtk_menu_new();
        // The accel group lets the menu items show their shortcuts.
        gtk_menu_set_accel_group(GTK_MENU(menu), m_impl->accel);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(Native()), top);
        gtk_widget_show_all(top);
    }
    m_impl->menus.push_back(menu);
    return index;
}

int TMenuBar::AddItem(int menu, const std::string& caption, const std::string& shortcut, const std::string& hint,
                      std::function<void()> action) {
    auto item = std::make_unique<Impl::RItem>();
    item->caption = caption;
    item->shortcut = shortcut;
    item->hint = hint;
    item->action = std::move(action);
    item->bar = this;
    // Items are recorded even with no widget or an unknown menu, so ids keep counting.
    item->id = static_cast<int>(m_impl->items.size());
    if (Native() && menu >= 0 && menu < static_cast<int>(m_impl->menus.size())) {
        GtkWidget* w = gtk_menu_item_new_with_mnemonic(Gtk_Mnemonic(caption).c_str());
        guint key = 0;
        GdkModifierType mods{};
        // An unreadable shortcut is stored as text but gets no accelerator.
        if (!shortcut.empty() && ParseShortcut(shortcut, key, mods))
            gtk_widget_add_accelerator(w, "activate", m_impl->accel, key, mods, GTK_ACCEL_VISIBLE);
        if (!hint.empty()) gtk_widget_set_tooltip_text(w, hint.c_str());
        g_signal_connect(w, "activate", G_CALLBACK(OnMenuItemActivate), item.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(m_impl->menus[static_cast<std::size_t>(menu)]), w);
        gtk_widget_show(w);
        item->widget = w;
    }
    m_impl->items.push_back(std::move(item));
    return static_cast<int>(m_impl->items.size()) - 1;
}

void TMenuBar::SetItemEnabled(int item, bool on) {
    if (item < 0 || item >= ItemCount()) return;
    Impl::RItem& i = *m_impl->items[static_cast<std::size_t>(item)];
    // No change, no GTK call; Activate checks the stored flag whatever the widget shows.
    if (i.enabled == on) return;
    i.enabled = on;
    if (i.widget) gtk_widget_set_sensitive(i.widget, on);
}

bool TMenuBar::ItemEnabled(int item) const {
    return item >= 0 && item < ItemCount() && m_impl->items[static_cast<std::size_t>(item)]->enabled;
}

const std::string& TMenuBar::ItemCaption(int item) const {
    // at() throws std::out_of_range for an unknown item.
    return m_impl->items.at(static_cast<std::size_t>(item))->caption;
}
const std::string& TMenuBar::ItemShortcut(int item) const {
    return m_impl->items.at(static_cast<std::size_t>(item))->shortcut;
}
int TMenuBar::ItemCount() const { return static_cast<int>(m_impl->items.size()); }

void TMenuBar::Activate(int item) {
    // A disabled or unknown item does nothing, whether reached by a click, an accelerator or a
    // direct call.
    if (!ItemEnabled(item)) return;
    // The action may run the game's loop, which may pump this menu again.
    auto action = m_impl->items[static_cast<std::size_t>(item)]->action;
    if (action) action();
}

void TMenuBar::AttachShortcuts(void* window) {
    if (m_impl->accel && window) gtk_window_add_accel_group(GTK_WINDOW(window), m_impl->accel);
}

// --- TToolBar ---

struct TToolBar::Impl {
    // Heap-allocated like the menu items, so the address given to "clicked" stays fixed; index is
    // its position among buttons only.
    struct RButton {
        std::string hint;
        std::function<void()> action;
        bool enabled = true;
        GtkToolItem* widget = nullptr;
        TToolBar* bar = nullptr;
        int index = 0;
    };
    std::vector<std::unique_ptr<RButton>> buttons;
};

namespace {

// In pixels.
constexpr int kToolIconSize = 16;

void OnToolClicked(GtkToolButton*, gpointer data) {
    auto* b = static_cast<TToolBar::Impl::RButton*>(data);
    b->bar->Click(b->index);
}

}  // namespace

TToolBar::TToolBar() : t_impl(std::make_unique<Impl>()) {
    if (!Desktop_Available()) return;
    GtkWidget* bar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(bar), GTK_TOOLBAR_ICONS);
    gtk_toolbar_set_icon_size(GTK_TOOLBAR(bar), GTK_ICON_SIZE_SMALL_TOOLBAR);
    // Every button stays on the bar: the window is at least as wide as they
    // are, none hides behind an overflow arrow.
    gtk_toolbar_set_show_arrow(GTK_TOOLBAR(bar), FALSE);
    // Small buttons round small pictures, so that the bar fits its window
    // (a rule for the buttons inside: one for the screen, once).
    static GtkCssProvider* compact = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            p, ".runner-compact { padding: 0; } .runner-compact button { padding: 2px; min-width: 0; min-height: 0; }",
            -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return p;
    }();
    (void)compact;
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), "runner-compact");
    SetNative(bar);
}

TToolBar::~TToolBar() = default;

int TToolBar::AddButton(const std::string& icon, const std::string& label, const std::string& hint,
                        std::function<void()> action) {
    auto b = std::make_unique<Impl::RButton>();
    b->hint = hint;
    b->action = std::move(action);
    b->bar = this;
    b->index = static_cast<int>(t_impl->buttons.size());
    if (Native()) {
        GtkToolItem* item = gtk_tool_button_new(nullptr, label.c_str());
        // A name the icon theme lacks shows the label text in place of a picture.
        if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon.c_str())) {
            // At the bar's small size, also where the theme has the picture
            // only larger: the buttons are all as wide as the widest one.
            GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str(), GTK_ICON_SIZE_SMALL_TOOLBAR);
            gtk_image_set_pixel_size(GTK_IMAGE(image), kToolIconSize);
            gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(item), image);
        } else {
            gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(item), gtk_label_new(label.c_str()));
        }
        gtk_tool_item_set_tooltip_text(item, hint.c_str());
        g_signal_connect(item, "clicked", G_CALLBACK(OnToolClicked), b.get());
        gtk_toolbar_insert(GTK_TOOLBAR(Native()), item, -1);
        gtk_widget_show_all(GTK_WIDGET(item));
        b->widget = item;
    }
    t_impl->buttons.push_back(std::move(b));
    return static_cast<int>(t_impl->buttons.size()) - 1;
}

void TToolBar::AddSeparator() {
    // Separators take no button index, so button numbers count buttons only.
    if (!Native()) return;
    GtkToolItem* sep = gtk_separator_tool_item_new();
    gtk_toolbar_insert(GTK_TOOLBAR(Native()), sep, -1);
    gtk_widget_show(GTK_WIDGET(sep));
}

void TToolBar::SetButtonEnabled(int button, bool on) {
    if (button < 0 || button >= ButtonCount()) return;
    Impl::RButton& b = *t_impl->buttons[static_cast<std::size_t>(button)];
    if (b.enabled == on) return;
    b.enabled = on;
    if (b.widget) gtk_widget_set_sensitive(GTK_WIDGET(b.widget), on);
}

bool TToolBar::ButtonEnabled(int button) const {
    return button >= 0 && button < ButtonCount() && t_impl->buttons[static_cast<std::size_t>(button)]->enabled;
}

const std::string& TToolBar::ButtonHint(int button) const {
    // at() throws std::out_of_range for an unknown button.
    return t_impl->buttons.at(static_cast<std::size_t>(button))->hint;
}

int TToolBar::ButtonCount() const { return static_cast<int>(t_impl->buttons.size()); }

void TToolBar::Click(int button) {
    if (!ButtonEnabled(button)) return;
    // Copied for the same reason as in TMenuBar::Activate.
    auto action = t_impl->buttons[static_cast<std::size_t>(button)]->action;
    if (action) action();
}

// --- TStatusBar ---

struct TStatusBar::Impl {
    // texts keeps each panel's text with or without the toolkit; labels has one label per panel,
    // each inside its own frame.
    std::vector<int> widths;
    std::vector<std::string> texts;
    std::vector<GtkWidget*> labels;
};

TStatusBar::TStatusBar() : s_impl(std::make_unique<Impl>()) {
    if (!Desktop_Available()) return;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_widget_set_margin_start(box, 2);
    gtk_widget_set_margin_end(box, 2);
    // The panels keep their widths and are cut at the window's right edge:
    // they do not make the window wider.
    GtkWidget* clip = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(clip), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
    // The natural width is passed up, so the panels get their widths when the window allows, while
    // the minimum width is not.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(clip), TRUE);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(clip), GTK_SHADOW_NONE);
    GtkWidget* view = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(view), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(view), box);
    gtk_container_add(GTK_CONTAINER(clip), view);
    gtk_widget_show_all(view);
    SetNative(box, clip);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetPanels(const std::vector<int>& widths) {
    s_impl->widths = widths;
    // Texts of panels that remain are kept; new panels start empty.
    s_impl->texts.resize(widths.size());
    if (!Native()) return;
    // Each label's parent is its frame; destroying the frame removes the panel.
    for (GtkWidget* l : s_impl->labels) gtk_widget_destroy(gtk_widget_get_parent(l));
    s_impl->labels.clear();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        GtkWidget* label = gtk_label_new(s_impl->texts[i].c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_widget_set_margin_start(label, 2);
        gtk_container_add(GTK_CONTAINER(frame), label);
        const bool last = i + 1 == widths.size();
        gtk_widget_set_size_request(frame, widths[i], -1);
        // Widths are minimum requests; only the last panel expands into the space left over.
        gtk_box_pack_start(GTK_BOX(Native()), frame, last, last, 0);
        gtk_widget_show_all(frame);
        s_impl->labels.push_back(label);
    }
}

void TStatusBar::SetText(int panel, const std::string& text) {
    if (panel < 0 || panel >= static_cast<int>(s_impl->texts.size())) return;
    std::string& t = s_impl->texts[static_cast<std::size_t>(panel)];
    // An unchanged text does not touch the label, and a label is updated only once SetPanels has
    // made it.
    if (t == text) return;
    t = text;
    if (panel < static_cast<int>(s_impl->labels.size()))
        gtk_label_set_text(GTK_LABEL(s_impl->labels[static_cast<std::size_t>(panel)]), text.c_str());
}

std::string TStatusBar::Text(int panel) const {
    return panel >= 0 && panel < static_cast<int>(s_impl->texts.size()) ? s_impl->texts[static_cast<std::size_t>(panel)]
                                                                        : std::string();
}

// --- TPushButton ---

namespace {

void OnButtonClicked(GtkButton*, gpointer data) { static_cast<TPushButton*>(data)->Click(); }

}  // namespace

TPushButton::TPushButton() {
    if (!Desktop_Available()) return;
    GtkWidget* b = gtk_button_new_with_mnemonic("");
    // The size it is placed at (75 x 25 and the like), not the theme's
    // larger minimum with its padding.
    Gtk_SetCss(b, "button { min-height: 0; min-width: 0; padding: 0 4px; }");
    SetNative(b);
    g_signal_connect(b, "clicked", G_CALLBACK(OnButtonClicked), this);
}

void TPushButton::SetCaption(const std::string& caption) {
    b_caption = caption;
    // "&" marks become GTK "_" mnemonics.
    if (Native()) gtk_button_set_label(GTK_BUTTON(Native()), Gtk_Mnemonic(caption).c_str());
}

void TPushButton::SetDefault(bool on) {
    b_default = on;
    if (!Native()) return;
    gtk_widget_set_can_default(GW(Native()), on);
    // A widget not yet inside a window is its own toplevel, so it can grab the default only after
    // it has been placed.
    if (on && gtk_widget_get_toplevel(GW(Native())) != GW(Native())) gtk_widget_grab_default(GW(Native()));
}

void TPushButton::Click() {
    // Disabled or hidden buttons ignore clicks from GTK and direct calls alike. OnClick runs
    // before the modal result reaches the window.
    if (!Enabled() || !Visible()) return;
    if (OnClick) OnClick();
    if (modalResult != TModalResult::None && b_window) b_window->SetModalResult(modalResult);
}
