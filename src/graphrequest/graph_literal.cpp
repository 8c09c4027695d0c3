// graph_literal: the host text of a NUL-terminated literal (a dynamic
// variable's name, a template's short name, a column name the graph names
// as it is). Every graph of a step sends the same few dozen names, so the
// handle of each literal is remembered for the text session (see
// host/text_session.h) by the literal's address, together with a copy of
// its characters: a remembered handle is used only when the characters at
// that address are still the ones it was made from, so that a name built
// in a work area (the numbered names of the interval rows) is never given
// the handle of what the area held before. The characters of a literal in
// the module's read-only data cannot change, so its address alone finds it.
#include <cstdint>
#include <cstring>

#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "host/read_only_text.h"
#include "host/remembered_slots.h"
#include "host/text_session.h"

namespace zav {

namespace {

// Literals are remembered up to this length (the longest name a graph
// sends is far shorter); longer ones are asked for every time.
constexpr std::size_t kLongestRemembered = 39;
constexpr std::size_t kEntries = 1024;  // a power of two, well above the literals of any step

struct LiteralEntry {
  std::uint64_t session = 0;
  const char* address = nullptr;
  TextHandle handle = 0;
  bool read_only = false;  // the address lies in the module's read-only data
  char chars[kLongestRemembered + 1] = {};
};

LiteralEntry entries[kEntries];

std::size_t slot_of(const char* address) {
  auto bits = reinterpret_cast<std::uintptr_t>(address);
  bits ^= bits >> 17;
  bits *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(bits >> 40) & (kEntries - 1);
}

}  // namespace

namespace {

// A literal not remembered: its text is asked of the host and remembered
// (out of line, so that a remembered literal, nearly every one, is found
// without the work of this part).
[[gnu::noinline]] TextHandle remember_literal(const char* literal, std::size_t slot, std::uint64_t session) {
  const std::size_t length = std::strlen(literal);
  const TextHandle handle = host_text_from_chars(literal, static_cast<int32_t>(length));
  if (handle != 0 && length <= kLongestRemembered) {
    LiteralEntry& e = place_remembered(entries, slot, session);
    e.session = session;
    e.address = literal;
    e.handle = handle;
    e.read_only = in_module_read_only_data(literal);
    std::memcpy(e.chars, literal, length + 1);
  }
  return handle;
}

}  // namespace

TextHandle graph_literal(const char* literal) {
  const std::size_t slot = slot_of(literal);
  const std::uint64_t session = text_session();
  // strncmp stops at the first NUL of either text: the literal matches when
  // it has the remembered characters and ends where they end. A literal of
  // the module's read-only data has them still: its address is enough.
  if (const LiteralEntry* e = find_remembered(entries, slot, [&](const LiteralEntry& entry) {
        return entry.session == session && entry.address == literal &&
               (entry.read_only || std::strncmp(entry.chars, literal, sizeof entry.chars) == 0);
      }))
    return e->handle;
  return remember_literal(literal, slot, session);
}

TextHandle placed_literal(PlacedLiteral& place) {
  const std::uint64_t session = text_session();
  if (place.session == session) return place.handle;
  const TextHandle handle = graph_literal(place.literal);
  if (handle != 0) {
    place.session = session;
    place.handle = handle;
  }
  return handle;
}

}  // namespace zav
