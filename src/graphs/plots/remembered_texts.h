// The texts the graphs and graph data of a step make again for every
// analysis of every BY group from the same inputs: column names ("Y%d"
// filled with the analysis number), graph labels (a label message with the
// analysis's variable names), the confidence texts of a level, messages
// without arguments and texts of characters (variable names and labels).
// Each is made by the host the
// first time in a text session (host/text_session.h) and remembered with
// the inputs it was made from; the same inputs give the remembered text and
// handle, other inputs make it anew. Fixed tables, no memory of their own:
// an entry taken by other inputs is made again when they come back.
#pragma once

#include <cstdint>

#include "graphs/plots/graph_builder.h"
#include "host/message_id.h"

namespace zav {

// The column name `stem` formatted with `number` (format_column_name) as a
// host text.
TextHandle column_text(const char* stem, int32_t number);

// The confidence text of a level: "%-8g" of it (add_confidence).
TextHandle confidence_text(double level);
// The confidence label of a level: message 181/834 with it.
TextHandle confidence_label_text(double level);

// The text of a message without arguments (the labels of the graph data
// columns and objects, made again for every BY group) as a host text.
TextHandle message_text(MessageId<> id);

// The host text of `length` characters (a variable's label or name, a
// label made in a text buffer), remembered by the characters themselves,
// so that what the buffer holds now is what the text says. Texts longer
// than the longest remembered are asked for every time.
TextHandle chars_text(const char* chars, int32_t length);

// A graph label as its message makes it from the analysis's names.
struct LabelKey {
  int32_t catalog;
  int32_t number;
  GraphText first;   // the variable, or the first of the pair
  GraphText second;  // length 0 for one name
};
// A label made before in the session from the same message, names and
// buffer capacity: the buffer is filled again as the message left it (the
// label, then blanks), and its text and handle are returned. Else the text
// has no characters and the handle is 0.
GraphText recall_label(const LabelKey& key, TextBuffer& buffer, TextHandle* handle);
// Remembers the label the message made in the buffer and returns its
// handle.
TextHandle remember_label(const LabelKey& key, const TextBuffer& buffer, GraphText label);

// Whether the names carry their host texts (GraphText::handle: a
// variable's name, made once for every graph of the analysis), by which a
// label of the session is found without looking at their characters.
bool names_have_texts(const LabelKey& key);
// The label made before in the session from the same message, the names
// of the same host texts and a buffer of the same capacity; 0 when there is
// none (or the names carry no host texts). The buffer is not filled.
TextHandle recall_label_of_texts(const LabelKey& key, int32_t capacity);
// Remembers a label by the host texts of its names.
void remember_label_of_texts(const LabelKey& key, int32_t capacity, TextHandle label);

}  // namespace zav
