// The remembered texts of the graphs (see remembered_texts.h).
#include "graphs/plots/remembered_texts.h"

#include <algorithm>
#include <cstring>

#include "host/host_services.h"
#include "host/read_only_text.h"
#include "host/remembered_slots.h"
#include "host/text_session.h"
#include "module_messages.h"

namespace zav {

namespace {

// A mix of the words of a key, for the slot of a table of 2^k entries.
std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  // The multiplication carries differences only towards the high bits, so the slot functions below
  // cut their slot from the top 32 bits; the shift folds high bits back down so that the next word
  // mixes with them too.
  h = (h ^ word) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// Eight characters a word (the last word padded with zeros): a name or
// label of a few dozen characters mixes in a few steps.
std::uint64_t mix_chars(std::uint64_t h, GraphText text) {
  // The length goes in first: without it the zero padding of the last word would give a text and
  // the same text with trailing zero bytes one hash.
  h = mix(h, static_cast<std::uint64_t>(text.length));
  int32_t i = 0;
  // A text of 11 characters takes one pass here, for characters 0 to 7, and leaves i at 8 with
  // three characters for the tail.
  for (; i + 8 <= text.length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.chars + i, sizeof word);
    h = mix(h, word);
  }
  if (i < text.length) {
    std::uint64_t word = 0;
    // At most seven characters are left, so the shift reaches 48 at most. The cast to unsigned
    // char keeps a character above 127 from spreading its sign over the higher bytes.
    for (int32_t k = 0; i + k < text.length; ++k)
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text.chars[i + k])) << (8 * k);
    h = mix(h, word);
  }
  return h;
}

// Lengths are compared first, so memcmp stays within both texts, and a text of length 0 matches
// without its pointer being read, which may then be null.
bool same_chars(const char* remembered, int32_t length, GraphText text) {
  return length == text.length && (length == 0 || std::memcmp(remembered, text.chars, static_cast<size_t>(length)) == 0);
}

// ---- column names

constexpr std::size_t kColumnEntries = 1024;
// One less than the room in stem_chars, for the terminator; column_text makes the name of a longer
// stem anew at every call.
constexpr std::size_t kLongestStem = 23;

// A stem is matched by its address. The copy in stem_chars is for stems in writable memory, where
// the same address can later hold other characters.
struct ColumnEntry {
  std::uint64_t session = 0;
  const char* stem = nullptr;
  int32_t number = 0;
  TextHandle handle = 0;
  bool read_only = false;  // the stem lies in the module's read-only data
  char stem_chars[kLongestStem + 1] = {};
};
ColumnEntry column_entries[kColumnEntries];

// ---- confidence texts: a step has one or two levels (plain, and 1 - 2
// alpha with TOST).

struct LevelEntry {
  std::uint64_t session = 0;
  std::uint64_t level_bits = 0;
  TextHandle handle = 0;
};
constexpr std::size_t kLevelEntries = 4;
LevelEntry confidence_entries[kLevelEntries];
LevelEntry confidence_label_entries[kLevelEntries];

std::uint64_t bits_of(double level) {
  std::uint64_t bits;
  std::memcpy(&bits, &level, sizeof bits);
  return bits;
}

// The handle of the level in the table, made by `make` when it is not
// there (in the entry of the level, or the oldest).
template <class Make>
TextHandle level_text(LevelEntry (&entries)[kLevelEntries], double level, Make make) {
  const std::uint64_t session = text_session();
  const std::uint64_t bits = bits_of(level);
  // A hit leaves the order as it is, so the entries stand by the time they were made, not by their
  // last use.
  for (const LevelEntry& e : entries)
    if (e.session == session && e.level_bits == bits) return e.handle;
  const TextHandle handle = make();
  // A failed text is not stored, so the next call asks the host again.
  if (handle == 0) return handle;
  // The entries shift down; the new one goes first.
  std::copy_backward(entries, entries + kLevelEntries - 1, entries + kLevelEntries);
  // The last entry has dropped out: A, B, C, D with a new E become E, A, B, C. Entries of earlier
  // sessions leave the table in this way too.
  entries[0] = {session, bits, handle};
  return handle;
}

// ---- texts of messages without arguments: a step's graph data use a few
// dozen.

struct MessageTextEntry {
  std::uint64_t session = 0;
  int32_t catalog = 0;
  int32_t number = 0;
  TextHandle handle = 0;
};
constexpr std::size_t kMessageEntries = 128;
MessageTextEntry message_entries[kMessageEntries];

// ---- texts of characters: the labels and names of a step's variables.

constexpr std::size_t kCharsEntries = 256;
constexpr int32_t kLongestChars = 64;

struct CharsEntry {
  std::uint64_t session = 0;
  int32_t length = 0;
  TextHandle handle = 0;
  char chars[kLongestChars] = {};
};
CharsEntry chars_entries[kCharsEntries];

// ---- graph labels

constexpr std::size_t kLabelEntries = 256;
constexpr int32_t kLongestName = 32;    // the longest variable name
constexpr int32_t kLongestLabel = 256;  // the label buffer's capacity

// The key of a label with all it takes to restore it. The capacity belongs to the key because the
// label array keeps the full buffer, whose contents depend on its size.
struct LabelEntry {
  std::uint64_t session = 0;
  int32_t catalog = 0;
  int32_t number = 0;
  int32_t capacity = 0;
  int32_t first_length = 0;
  int32_t second_length = 0;
  int32_t label_length = 0;
  TextHandle handle = 0;
  char first[kLongestName] = {};
  char second[kLongestName] = {};
  char label[kLongestLabel] = {};
};
LabelEntry label_entries[kLabelEntries];

// These limits guard the fixed arrays of LabelEntry: a key that passes can have its names and the
// whole buffer copied without running over them.
bool rememberable(const LabelKey& key, int32_t capacity) {
  return key.first.length <= kLongestName && key.second.length <= kLongestName && capacity <= kLongestLabel;
}

// The session is left out of the hash and compared in holds instead. The casts to 32 bits keep a
// negative number from filling the upper half of its word with ones.
std::size_t label_slot(const LabelKey& key, int32_t capacity) {
  std::uint64_t h = mix(mix(mix(0, static_cast<std::uint32_t>(key.catalog)), static_cast<std::uint32_t>(key.number)),
                        static_cast<std::uint32_t>(capacity));
  h = mix_chars(mix_chars(h, key.first), key.second);
  return static_cast<std::size_t>(h >> 32);
}

// Different keys can share a slot, so each part of the key is compared here; the hash only says
// where to look.
bool holds(const LabelEntry& e, const LabelKey& key, int32_t capacity) {
  return e.session == text_session() && e.catalog == key.catalog && e.number == key.number &&
         e.capacity == capacity && same_chars(e.first, e.first_length, key.first) &&
         same_chars(e.second, e.second_length, key.second);
}

// ---- graph labels by the host texts of their names

constexpr std::size_t kLabelOfTextsEntries = 256;

// Names are represented by their handles, so this table has no length limit on names or buffer,
// but it cannot refill a buffer as LabelEntry can.
struct LabelOfTextsEntry {
  std::uint64_t session = 0;
  int32_t catalog = 0;
  int32_t number = 0;
  int32_t capacity = 0;
  TextHandle first = 0;
  TextHandle second = 0;
  TextHandle handle = 0;
};
LabelOfTextsEntry label_of_texts_entries[kLabelOfTextsEntries];

std::size_t label_of_texts_slot(const LabelKey& key, int32_t capacity) {
  std::uint64_t h = mix(mix(mix(0, static_cast<std::uint32_t>(key.catalog)), static_cast<std::uint32_t>(key.number)),
                        static_cast<std::uint32_t>(capacity));
  h = mix(mix(h, key.first.handle), key.second.handle);
  return static_cast<std::size_t>(h >> 32);
}

bool holds_label_of_texts(const LabelOfTextsEntry& e, const LabelKey& key, int32_t capacity) {
  return e.session == text_session() && e.catalog == key.catalog && e.number == key.number &&
         e.capacity == capacity && e.first == key.first.handle && e.second == key.second.handle;
}

}  // namespace

// A missing second name must carry handle 0, so that a 0 stored as second can only mean a label of
// one name.
bool names_have_texts(const LabelKey& key) {
  return key.first.handle != 0 && (key.second.length == 0 ? key.second.handle == 0 : key.second.handle != 0);
}

TextHandle recall_label_of_texts(const LabelKey& key, int32_t capacity) {
  if (!names_have_texts(key)) return 0;
  const LabelOfTextsEntry* e =
      find_remembered(label_of_texts_entries, label_of_texts_slot(key, capacity),
                      [&](const LabelOfTextsEntry& entry) { return holds_label_of_texts(entry, key, capacity); });
  return e != nullptr ? e->handle : 0;
}

// A label of 0 is not stored, since recall_label_of_texts returns 0 for "not found".
void remember_label_of_texts(const LabelKey& key, int32_t capacity, TextHandle label) {
  if (!names_have_texts(key) || label == 0) return;
  LabelOfTextsEntry& e =
      place_remembered(label_of_texts_entries, label_of_texts_slot(key, capacity), text_session());
  e = {text_session(), key.catalog, key.number, capacity, key.first.handle, key.second.handle, label};
}

TextHandle message_text(MessageId<> id) {
  const int32_t catalog = id.catalog, number = id.number;
  const std::uint64_t h = mix(mix(0, static_cast<std::uint32_t>(catalog)), static_cast<std::uint32_t>(number));
  const std::size_t slot = static_cast<std::size_t>(h >> 32);
  const std::uint64_t session = text_session();
  if (const MessageTextEntry* e = find_remembered(message_entries, slot, [&](const MessageTextEntry& entry) {
        return entry.session == session && entry.catalog == catalog && entry.number == number;
      }))
    return e->handle;
  const TextHandle handle = text_from_message(id);
  // Only a text that was made is stored; after a failure the next call tries the host again.
  if (handle != 0) place_remembered(message_entries, slot, session) = {session, catalog, number, handle};
  return handle;
}

TextHandle chars_text(const char* chars, int32_t length) {
  // Null characters and negative lengths go straight to the host as they came, before anything
  // here hashes or copies them.
  if (chars == nullptr || length < 0 || length > kLongestChars) return host_text_from_chars(chars, length);
  const std::size_t slot = static_cast<std::size_t>(mix_chars(0, {chars, length}) >> 32);
  const std::uint64_t session = text_session();
  if (const CharsEntry* e = find_remembered(chars_entries, slot, [&](const CharsEntry& entry) {
        return entry.session == session && same_chars(entry.chars, entry.length, {chars, length});
      }))
    return e->handle;
  const TextHandle handle = host_text_from_chars(chars, length);
  if (handle != 0) {
    // The characters are copied, not pointed to, because the caller may reuse its buffer. They
    // have no terminator: a text of 64 fills the array, and length alone says where it ends.
    CharsEntry& e = place_remembered(chars_entries, slot, session);
    e.session = session;
    e.length = length;
    e.handle = handle;
    std::memcpy(e.chars, chars, static_cast<size_t>(length));
  }
  return handle;
}

// The hash takes the stem's address, not its characters, so equal stems at two addresses get an
// entry each. With "Y%d" and 3 the name is Y3.
TextHandle column_text(const char* stem, int32_t number) {
  auto bits = reinterpret_cast<std::uintptr_t>(stem);
  const std::uint64_t h = mix(mix(0, bits), static_cast<std::uint32_t>(number));
  const std::size_t slot = static_cast<std::size_t>(h >> 32);
  const std::uint64_t session = text_session();
  if (const ColumnEntry* e = find_remembered(column_entries, slot, [&](const ColumnEntry& entry) {
        // The characters are compared only where the stem could have changed in place. The stored
        // copy is terminated within its 24 bytes, so strncmp stops there at the latest.
        return entry.session == session && entry.stem == stem && entry.number == number &&
               (entry.read_only || std::strncmp(entry.stem_chars, stem, sizeof entry.stem_chars) == 0);
      }))
    return e->handle;
  char area[64];
  const int32_t length = format_column_name(area, stem, number);
  const TextHandle handle = host_text_from_chars(area, length);
  const std::size_t stem_length = std::strlen(stem);
  if (handle != 0 && stem_length <= kLongestStem) {
    ColumnEntry& e = place_remembered(column_entries, slot, session);
    e.session = session;
    e.stem = stem;
    e.number = number;
    e.handle = handle;
    e.read_only = in_module_read_only_data(stem);
    std::memcpy(e.stem_chars, stem, stem_length + 1);
  }
  return handle;
}

// The "%g" conversion keeps six significant digits, so 0.95 and 0.9500001 read the same but have
// different bits and take an entry each.
TextHandle confidence_text(double level) {
  return level_text(confidence_entries, level, [level] {
    char area[64];
    const int32_t length = host_format_to_buffer(area, kColumnWorkSize, "%-8g", level);
    return host_text_from_chars(area, length);
  });
}

TextHandle confidence_label_text(double level) {
  return level_text(confidence_label_entries, level,
                    [level] { return zav::text_from_message(msg::PLOT_CONFIDENCE_LABEL, level); });
}

// The handle, not the length, tells a hit from a miss, since an empty label can be remembered as
// well. A miss leaves the buffer untouched for the caller to make the label in, then pass to
// remember_label. The returned text points into the caller's buffer, not into the table, so a
// later change of the entry does not reach it.
GraphText recall_label(const LabelKey& key, TextBuffer& buffer, TextHandle* handle) {
  *handle = 0;
  if (!rememberable(key, buffer.capacity)) return {buffer.text, 0};
  const LabelEntry* e = find_remembered(label_entries, label_slot(key, buffer.capacity),
                                        [&](const LabelEntry& entry) { return holds(entry, key, buffer.capacity); });
  if (e == nullptr) return {buffer.text, 0};
  // The whole buffer as the message left it: the label, then the blanks.
  std::memcpy(buffer.text, e->label, static_cast<size_t>(buffer.capacity));
  *handle = e->handle;
  return {buffer.text, e->label_length};
}

// Call this while the buffer still holds the label: the entry is copied from the start of
// buffer.text, whereas the host text comes from label.chars.
TextHandle remember_label(const LabelKey& key, const TextBuffer& buffer, GraphText label) {
  const TextHandle handle = host_text_from_chars(label.chars ? label.chars : "", label.length);
  // The handle is returned even when the label cannot be remembered; the caller then has its text,
  // and only the next recall_label misses.
  if (handle == 0 || !rememberable(key, buffer.capacity) || label.length < 0 || label.length > buffer.capacity)
    return handle;
  LabelEntry& e = place_remembered(label_entries, label_slot(key, buffer.capacity), text_session());
  e.session = text_session();
  e.catalog = key.catalog;
  e.number = key.number;
  e.capacity = buffer.capacity;
  e.first_length = key.first.length;
  e.second_length = key.second.length;
  e.label_length = label.length;
  e.handle = handle;
  // An empty name may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (key.first.length > 0) std::memcpy(e.first, key.first.chars, static_cast<size_t>(key.first.length));
  if (key.second.length > 0) std::memcpy(e.second, key.second.chars, static_cast<size_t>(key.second.length));
  // What the message left in the buffer: the label and, after it, the blanks.
  std::memcpy(e.label, buffer.text, static_cast<size_t>(buffer.capacity));
  return handle;
}

}  // namespace zav
