// The text a view that draws a text of its own (a log, an output) offers a
// reader: read-only, multi-line, by characters, words and lines, and told
// as it grows or changes.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/macwindow.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

const char kTextReaderKey[] = "qm-access-text-reader";  // on the view: its AccessTextReader
const char kToldTextKey[] = "qm-access-told-text";       // on the accessible: the text last told

using TextReader = void (*)(HWND, std::string*);

HWND ViewOf(AtkObject* acc, TextReader* reader) {
  GtkWidget* view = gtk_accessible_get_widget(GTK_ACCESSIBLE(acc));
  HWND hwnd = view ? ViewWindow(view) : nullptr;
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  *reader = reinterpret_cast<TextReader>(g_object_get_data(G_OBJECT(view), kTextReaderKey));
  return *reader ? hwnd : nullptr;
}

// The text now, valid UTF-8 (ATK takes no other); empty once the view is gone.
std::string Current(AtkObject* acc) {
  TextReader reader = nullptr;
  HWND hwnd = ViewOf(acc, &reader);
  std::string text;
  if (!hwnd) return text;
  reader(hwnd, &text);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = valid;
    g_free(valid);
  }
  return text;
}

glong Length(const std::string& text) {
  return g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
}

// Byte position of character `offset`, clamped to the text.
size_t ByteAt(const std::string& text, glong offset) {
  if (offset <= 0) return 0;
  if (offset >= Length(text)) return text.size();
  return static_cast<size_t>(g_utf8_offset_to_pointer(text.c_str(), offset) - text.c_str());
}

gchar* Slice(const std::string& text, glong start, glong end) {
  const glong n = Length(text);
  if (end < 0 || end > n) end = n;
  if (start < 0) start = 0;
  if (start > end) start = end;
  const size_t from = ByteAt(text, start), to = ByteAt(text, end);
  return g_strndup(text.data() + from, to - from);
}

gchar* TextGetText(AtkText* t, gint start, gint end) { return Slice(Current(ATK_OBJECT(t)), start, end); }

gint TextCharacterCount(AtkText* t) { return static_cast<gint>(Length(Current(ATK_OBJECT(t)))); }

gunichar TextCharacterAt(AtkText* t, gint offset) {
  const std::string text = Current(ATK_OBJECT(t));
  if (offset < 0 || offset >= Length(text)) return 0;
  return g_utf8_get_char(text.c_str() + ByteAt(text, offset));
}

// Nothing here takes a caret: a reader starts at the top.
gint TextCaretOffset(AtkText*) { return 0; }

gunichar At(const std::string& text, glong i) { return g_utf8_get_char(text.c_str() + ByteAt(text, i)); }

bool IsWordChar(gunichar c) { return g_unichar_isalnum(c) || c == '_' || c == '.' || c == '-'; }

// The span of the character, word or line at the offset, as ATK's
// granularities have them: a line with its line feed, a word up to the
// next one's start.
void Span(const std::string& text, glong offset, AtkTextGranularity granularity, glong* start, glong* end) {
  const glong n = Length(text);
  if (offset < 0) offset = 0;
  if (offset > n) offset = n;
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
      *start = offset;
      *end = offset < n ? offset + 1 : n;
      return;
    case ATK_TEXT_GRANULARITY_WORD: {
      glong s = offset;
      // Between words, the word before the offset.
      if (!(offset < n && IsWordChar(At(text, offset)))) {
        while (s > 0 && !IsWordChar(At(text, s - 1))) --s;
      }
      while (s > 0 && IsWordChar(At(text, s - 1))) --s;
      glong e = s;
      while (e < n && IsWordChar(At(text, e))) ++e;
      while (e < n && !IsWordChar(At(text, e))) ++e;
      *start = s;
      *end = e;
      return;
    }
    default: {  // lines, and sentences and paragraphs read as lines
      glong s = offset;
      while (s > 0 && At(text, s - 1) != '\n') --s;
      glong e = offset;
      while (e < n && At(text, e) != '\n') ++e;
      if (e < n) ++e;
      *start = s;
      *end = e;
      return;
    }
  }
}

gchar* TextStringAt(AtkText* t, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
  const std::string text = Current(ATK_OBJECT(t));
  glong s = 0, e = 0;
  Span(text, offset, granularity, &s, &e);
  *start = static_cast<gint>(s);
  *end = static_cast<gint>(e);
  return Slice(text, s, e);
}

AtkTextGranularity GranularityOf(AtkTextBoundary boundary) {
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR: return ATK_TEXT_GRANULARITY_CHAR;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END: return ATK_TEXT_GRANULARITY_WORD;
    default: return ATK_TEXT_GRANULARITY_LINE;
  }
}

gchar* TextAtOffset(AtkText* t, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  return TextStringAt(t, offset, GranularityOf(boundary), start, end);
}

// The span before or after the one at the offset.
gchar* TextBeside(AtkText* t, gint offset, AtkTextBoundary boundary, bool after, gint* start, gint* end) {
  const std::string text = Current(ATK_OBJECT(t));
  glong s = 0, e = 0;
  Span(text, offset, GranularityOf(boundary), &s, &e);
  if (after) {
    if (e < Length(text)) Span(text, e, GranularityOf(boundary), &s, &e);
    else s = e;
  } else if (s > 0) {
    Span(text, s - 1, GranularityOf(boundary), &s, &e);
  } else {
    e = s;
  }
  *start = static_cast<gint>(s);
  *end = static_cast<gint>(e);
  return Slice(text, s, e);
}

gchar* TextAfterOffset(AtkText* t, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  return TextBeside(t, offset, boundary, true, start, end);
}

gchar* TextBeforeOffset(AtkText* t, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  return TextBeside(t, offset, boundary, false, start, end);
}

gint TextSelectionCount(AtkText*) { return 0; }

void TextInit(gpointer g, gpointer) {
  auto* iface = static_cast<AtkTextIface*>(g);
  iface->get_text = TextGetText;
  iface->get_character_count = TextCharacterCount;
  iface->get_character_at_offset = TextCharacterAt;
  iface->get_caret_offset = TextCaretOffset;
  iface->get_string_at_offset = TextStringAt;
  iface->get_text_at_offset = TextAtOffset;
  iface->get_text_after_offset = TextAfterOffset;
  iface->get_text_before_offset = TextBeforeOffset;
  iface->get_n_selections = TextSelectionCount;
}

AtkStateSet* TextRefStateSet(AtkObject* acc) {
  AtkObjectClass* parent = ATK_OBJECT_CLASS(g_type_class_peek(ViewAccessibleType()));
  AtkStateSet* set = parent->ref_state_set(acc);
  atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
  atk_state_set_add_state(set, ATK_STATE_READ_ONLY);
  atk_state_set_remove_state(set, ATK_STATE_EDITABLE);
  return set;
}

void TextClassInit(gpointer klass, gpointer) { ATK_OBJECT_CLASS(klass)->ref_state_set = TextRefStateSet; }

// The view accessible's subclass with the text interface. Its instance is
// the view accessible's, so a view made as one becomes the other by its
// class alone (as a control with a value does).
GType TextAccessibleType() {
  static GType type = 0;
  if (type) return type;
  GTypeQuery parent;
  g_type_query(ViewAccessibleType(), &parent);
  type = g_type_register_static_simple(ViewAccessibleType(), "QmTextAccessible", parent.class_size, TextClassInit,
                                       parent.instance_size, nullptr, static_cast<GTypeFlags>(0));
  static const GInterfaceInfo text = {TextInit, nullptr, nullptr};
  g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
  return type;
}

void FreeText(gpointer data) { delete static_cast<std::string*>(data); }

}  // namespace

void SetAccessibleText(HWND hwnd, const char* name, void (*read)(HWND hwnd, std::string* out)) {
  if (!IsWindow(hwnd) || !hwnd->nsView || !read) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  if (!acc) return;
  g_object_set_data(G_OBJECT(hwnd->nsView), kTextReaderKey, reinterpret_cast<gpointer>(read));
  if (G_TYPE_FROM_INSTANCE(acc) == ViewAccessibleType()) {
    // The class of a static type lives as long as the program.
    reinterpret_cast<GTypeInstance*>(acc)->g_class = static_cast<GTypeClass*>(g_type_class_ref(TextAccessibleType()));
  }
  atk_object_set_role(acc, ATK_ROLE_TEXT);
  if (name) {
    gchar* valid = g_utf8_make_valid(name, -1);
    atk_object_set_name(acc, valid);
    g_free(valid);
  }
  g_object_set_data_full(G_OBJECT(acc), kToldTextKey, new std::string(Current(acc)), FreeText);
}

void NoteAccessibleText(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsView || !g_object_get_data(G_OBJECT(hwnd->nsView), kTextReaderKey)) return;
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  auto* told = acc ? static_cast<std::string*>(g_object_get_data(G_OBJECT(acc), kToldTextKey)) : nullptr;
  if (!told) return;
  std::string now = Current(acc);
  if (now == *told) return;
  // A text that grew at its end (the usual way of an output) tells only
  // what came; any other change tells the old text gone and the new one.
  const bool grew = now.size() > told->size() && now.compare(0, told->size(), *told) == 0;
  const glong before = Length(*told);
  std::swap(*told, now);
  if (grew) {
    g_signal_emit_by_name(acc, "text-changed::insert", static_cast<gint>(before),
                          static_cast<gint>(Length(*told) - before));
  } else {
    if (before > 0) g_signal_emit_by_name(acc, "text-changed::delete", 0, static_cast<gint>(before));
    if (!told->empty()) g_signal_emit_by_name(acc, "text-changed::insert", 0, static_cast<gint>(Length(*told)));
  }
  g_signal_emit_by_name(acc, "visible-data-changed");
}
