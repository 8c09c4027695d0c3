// Shared byte layouts of the host interface: the host root and step context,
// allocators and text handles, object items and class records, data access
// records, and every numeric constant (return codes, catalogues, message ids,
// tags, item types, statuses) that the module and the host both use.
//
// Both sides include this header: the module reads these records, the host
// (platform/) builds them. Every record whose bytes are fixed is checked with
// static_assert on its size and on every offset; fields named reserved_* are
// bytes the module never reads, free for the host's own use.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zav/parse_records.h"

namespace zav {

// ---------------------------------------------------------------------------
// Host functions and allocators

// An entry of a service vector table. Entries have many signatures; the
// module's stubs jump to them with the caller's arguments untouched.
using HostEntry = void (*)();

struct HostAllocator;
using AllocateFunction = void* (*)(HostAllocator* self, std::uint64_t size, std::uint32_t flags,
                                   std::uint64_t extra);
using FreeFunction = void (*)(HostAllocator* self, void* block, std::int64_t mode, std::int32_t code);

// A host allocator: its first two words are the allocate and free entries,
// each called with the allocator itself first. The host may place its own
// data behind them.
struct HostAllocator {
  AllocateFunction allocate;  // (self, size, flags, extra) -> block
  FreeFunction free;          // (self, block, 0 or -1, 4)
};
static_assert(offsetof(HostAllocator, allocate) == 0);
static_assert(offsetof(HostAllocator, free) == 8);
static_assert(sizeof(HostAllocator) == 16);

// Allocation flag words passed by the module.
inline constexpr std::uint32_t ALLOC_PROCEDURE = 0x3006;     // procedure state, buffers: zero-filled
inline constexpr std::uint32_t ALLOC_GRAMMAR = 0x2004;       // grammar descriptor: not cleared
inline constexpr std::uint32_t ALLOC_MODEL_CLEAR = 0x3004;   // modelling library: not cleared
inline constexpr std::uint32_t ALLOC_MODEL_SCRATCH = 0x2002; // modelling library: not cleared
inline constexpr std::uint32_t ALLOC_POOL_ZERO = 0x80000000; // named kernel pools: zero-filled

// True when an allocation with these flags returns zero-filled memory.
constexpr bool allocation_is_zero_filled(std::uint32_t flags) {
  return (flags & 0x6u) == 0x6u || (flags & ALLOC_POOL_ZERO) != 0;
}

// An opaque host text (vector 320); 0 is no text. The host owns every text.
using TextHandle = std::uint64_t;

// ---------------------------------------------------------------------------
// Host root and step context

struct HostKernel;       // the host kernel; its layout belongs to the modelling library's needs
struct EncodingService;  // the session encoding service; opaque to the module

// The host constants record; the module reads only the standard missing value.
struct HostConstants {
  std::uint8_t reserved_0[0x170];
  double standard_missing_value;  // 0x170
};
static_assert(offsetof(HostConstants, standard_missing_value) == 0x170);
static_assert(sizeof(HostConstants) == 0x178);

// The encoding record; its pointer at 0x18 is the encoding service or null.
struct EncodingRecord {
  std::uint8_t reserved_0[0x18];
  EncodingService* service;  // 0x18
};
static_assert(offsetof(EncodingRecord, service) == 0x18);
static_assert(sizeof(EncodingRecord) == 0x20);

// Record whose pointer at 0x310 points to the word that mcn_main caches.
struct CachedWordRecord {
  std::uint8_t reserved_0[0x310];
  std::int32_t* word;  // 0x310
};
static_assert(offsetof(CachedWordRecord, word) == 0x310);
static_assert(sizeof(CachedWordRecord) == 0x318);

// The record at offset 0x50 of a step's statement area; its word at 0xa0
// holds the step's ParseState (laid out in zav/parse_records.h).
struct StatementRecord {
  std::uint8_t reserved_0[0xa0];
  void* parse_state;  // 0xa0
};
static_assert(offsetof(StatementRecord, parse_state) == 0xa0);
static_assert(sizeof(StatementRecord) == 0xa8);

struct StatementArea {
  std::uint8_t reserved_0[0x50];
  StatementRecord* record;  // 0x50
};
static_assert(offsetof(StatementArea, record) == 0x50);
static_assert(sizeof(StatementArea) == 0x58);

// The running step's context.
struct StepContext {
  void* current_context;            // 0x000: the StepContext to use, or the value 1 = this record
  std::uint8_t reserved_8[0x40];
  StatementArea* statement_area;    // 0x048
  std::uint8_t reserved_50[0xc0];
  void* context_handle;             // 0x110: handed to binding and start-up services
  std::uint8_t reserved_118[0x28];  // host's own
};
static_assert(offsetof(StepContext, current_context) == 0x000);
static_assert(offsetof(StepContext, statement_area) == 0x048);
static_assert(offsetof(StepContext, context_handle) == 0x110);
static_assert(sizeof(StepContext) == 0x140);

// The host root object handed to mcn_main.
struct HostRoot {
  HostEntry** vectors;               // 0x000: vector tables by vector number, entries by slot
  std::uint8_t* used_vectors;        // 0x008: flag byte per vector, set to 1 by every stub
  std::uint8_t reserved_10[0x10];
  StepContext* step_context;         // 0x020
  HostAllocator* allocator;          // 0x028
  const std::uint8_t* upcase_table;  // 0x030: 256 bytes
  std::uint8_t reserved_38[0x8];
  const std::uint8_t* char_class_table;  // 0x040: 256 bytes; bit 0x08 marks a blank
  const HostConstants* constants;    // 0x048
  std::uint8_t reserved_50[0x18];
  EncodingRecord* encoding;          // 0x068
  std::uint8_t reserved_70[0x28];
  HostAllocator* work_allocator;     // 0x098
  std::uint8_t reserved_a0[0x120];
  StepContext** context_override;    // 0x1c0: optional
  std::uint8_t reserved_1c8[0x28];
  CachedWordRecord* cached_word_record;  // 0x1f0
  std::uint8_t reserved_1f8[0x98];
  HostKernel* kernel;                // 0x290
};
static_assert(offsetof(HostRoot, vectors) == 0x000);
static_assert(offsetof(HostRoot, used_vectors) == 0x008);
static_assert(offsetof(HostRoot, step_context) == 0x020);
static_assert(offsetof(HostRoot, allocator) == 0x028);
static_assert(offsetof(HostRoot, upcase_table) == 0x030);
static_assert(offsetof(HostRoot, char_class_table) == 0x040);
static_assert(offsetof(HostRoot, constants) == 0x048);
static_assert(offsetof(HostRoot, encoding) == 0x068);
static_assert(offsetof(HostRoot, work_allocator) == 0x098);
static_assert(offsetof(HostRoot, context_override) == 0x1c0);
static_assert(offsetof(HostRoot, cached_word_record) == 0x1f0);
static_assert(offsetof(HostRoot, kernel) == 0x290);
static_assert(sizeof(HostRoot) == 0x298);

inline constexpr std::uint8_t CHAR_CLASS_BLANK = 0x08;

// ---------------------------------------------------------------------------
// Step return codes: they only rise (combined by maximum).

inline constexpr std::int32_t RC_OK = 0;
inline constexpr std::int32_t RC_WARNING = 4;
inline constexpr std::int32_t RC_GROUP_ERROR = 112;
inline constexpr std::int32_t RC_SETUP_ERROR = 1008;
inline constexpr std::int32_t RC_SYSTEM_ERROR = 1012;
inline constexpr std::int32_t RC_OUT_OF_MEMORY = 1016;
inline constexpr std::int32_t RC_FILE_ERROR = 1020;
inline constexpr std::int32_t RC_OPTION_ERROR = 3000;

// Message catalogues.
inline constexpr std::int32_t CATALOG_HOST = 129;
inline constexpr std::int32_t CATALOG_MODEL_LEVELS = 172;
inline constexpr std::int32_t CATALOG_MODEL_EFFECTS = 174;
inline constexpr std::int32_t CATALOG_PROCEDURE = 181;
inline constexpr std::int32_t CATALOG_SHARED = 210;
inline constexpr std::int32_t CATALOG_COLUMN_LABELS = 212;
inline constexpr std::int32_t CATALOG_GRAPH_LIBRARY = 273;
inline constexpr std::int32_t CATALOG_PANEL_TEXT = 372;

// Service vectors.
inline constexpr std::int32_t HOST_VECTOR_KERNEL = 0;
inline constexpr std::int32_t HOST_VECTOR_KERNEL_AUX = 1;
inline constexpr std::int32_t HOST_VECTOR_LOCALE = 4;
inline constexpr std::int32_t HOST_VECTOR_TREE = 10;
inline constexpr std::int32_t HOST_VECTOR_MATRIX = 11;
inline constexpr std::int32_t HOST_VECTOR_GENERAL = 30;
inline constexpr std::int32_t HOST_VECTOR_PARSER = 31;
inline constexpr std::int32_t HOST_VECTOR_DATA_IO = 39;
inline constexpr std::int32_t HOST_VECTOR_SYMBOLS = 40;
inline constexpr std::int32_t HOST_VECTOR_DIAGNOSTICS = 197;
inline constexpr std::int32_t HOST_VECTOR_DATA_ACCESS = 203;
inline constexpr std::int32_t HOST_VECTOR_TEXT = 320;
inline constexpr std::int32_t HOST_VECTOR_OUTPUT = 326;
inline constexpr std::int32_t HOST_VECTOR_SORT = 472;

// ---------------------------------------------------------------------------
// Module image records

// The step handler: four arguments from the host, handed on unchanged.
using MainHandler = void (*)(void* a, void* b, void* c, void* d);

// The procedure descriptor: 48 bytes.
struct ProcedureDescriptor {
  std::uint16_t descriptor_head[2];   // 0x00: 0, 0xFFFF
  std::uint32_t descriptor_sizes[2];  // 0x04: 1024, 1024
  char module_name[12];               // 0x0c: "zavborva", zero-padded
  MainHandler main_handler;           // 0x18
  std::uint32_t descriptor_tail[4];   // 0x20: 3, 9683, 5499984, 15
};
// The head, sizes and tail hold opaque values whose meaning is the host's:
// the module reproduces them as the host expects, and our host reads only
// the name and the handler.
static_assert(offsetof(ProcedureDescriptor, descriptor_head) == 0x00);
static_assert(offsetof(ProcedureDescriptor, descriptor_sizes) == 0x04);
static_assert(offsetof(ProcedureDescriptor, module_name) == 0x0c);
static_assert(offsetof(ProcedureDescriptor, main_handler) == 0x18);
static_assert(offsetof(ProcedureDescriptor, descriptor_tail) == 0x20);
static_assert(sizeof(ProcedureDescriptor) == 48);

inline constexpr std::size_t GRAMMAR_TEMPLATE_SIZE = 328;

// The short and the long release text of the build, zero-padded.
struct ReleaseTexts {
  char short_text[6];  // "1.0"
  char long_text[20];  // "zavborva 1.0"
};
static_assert(sizeof(ReleaseTexts) == 26 && alignof(ReleaseTexts) == 1);

// The image information record; mcn_main returns the address of image_marker.
struct ImageInformationRecord {
  void (*image_hook)();                           // 0x00
  std::uint16_t header_flags;                     // 0x08: 0xFFFF
  std::uint16_t header_reserved;                  // 0x0a: 0
  std::uint32_t header_codes[3];                  // 0x0c: 0x1372, 0x1B72, 0x1772
  std::uint8_t reserved_18[8];                    // 0x18
  char image_marker[24];                          // 0x20: "ZAV_Image_Information="
  std::uint32_t image_magic;                      // 0x38: 0xb0bdebed, opaque (not checked by our host)
  std::uint32_t header_count;                     // 0x3c: 8
  ReleaseTexts release_texts;                     // 0x40: short, then long
  char build_date[12];                            // 0x5a: "Mmm dd yyyy"
  std::uint8_t reserved_66[18];                   // 0x66
  const ProcedureDescriptor* const* descriptor_link;  // 0x78: &procedure_descriptor
  const char* notice_text;                        // 0x80
  char revision_text[8];                          // 0x88: "001"
  const ProcedureDescriptor* procedure_descriptor;  // 0x90
  const void* reserved_98;                        // 0x98: null
  GrammarDescriptor grammar_template;             // 0xa0: the GrammarDescriptor template (kGrammarTemplate)
};
static_assert(offsetof(ImageInformationRecord, image_hook) == 0x00);
static_assert(offsetof(ImageInformationRecord, header_flags) == 0x08);
static_assert(offsetof(ImageInformationRecord, header_reserved) == 0x0a);
static_assert(offsetof(ImageInformationRecord, header_codes) == 0x0c);
static_assert(offsetof(ImageInformationRecord, reserved_18) == 0x18);
static_assert(offsetof(ImageInformationRecord, image_marker) == 0x20);
static_assert(offsetof(ImageInformationRecord, image_magic) == 0x38);
static_assert(offsetof(ImageInformationRecord, header_count) == 0x3c);
static_assert(offsetof(ImageInformationRecord, release_texts) == 0x40);
static_assert(offsetof(ImageInformationRecord, release_texts.long_text) == 0x46);
static_assert(offsetof(ImageInformationRecord, build_date) == 0x5a);
static_assert(offsetof(ImageInformationRecord, reserved_66) == 0x66);
static_assert(offsetof(ImageInformationRecord, descriptor_link) == 0x78);
static_assert(offsetof(ImageInformationRecord, notice_text) == 0x80);
static_assert(offsetof(ImageInformationRecord, revision_text) == 0x88);
static_assert(offsetof(ImageInformationRecord, procedure_descriptor) == 0x90);
static_assert(offsetof(ImageInformationRecord, reserved_98) == 0x98);
static_assert(offsetof(ImageInformationRecord, grammar_template) == 0xa0);
static_assert(sizeof(GrammarDescriptor) == GRAMMAR_TEMPLATE_SIZE);
static_assert(sizeof(ImageInformationRecord) == 0xa0 + GRAMMAR_TEMPLATE_SIZE);

inline constexpr std::size_t IMAGE_MARKER_OFFSET = 0x20;

// ---------------------------------------------------------------------------
// Object messages

// Item types.
inline constexpr std::int16_t ITEM_CHAR = 1;
inline constexpr std::int16_t ITEM_INT = 3;
inline constexpr std::int16_t ITEM_LONG = 4;
inline constexpr std::int16_t ITEM_DOUBLE = 5;
inline constexpr std::int16_t ITEM_VARIABLE = 7;
inline constexpr std::int16_t ITEM_VALUES = 11;
inline constexpr std::int16_t ITEM_OBJECT = 12;
inline constexpr std::int16_t ITEM_BOOL = 13;
inline constexpr std::int16_t ITEM_POINTER = 17;
inline constexpr std::int16_t ITEM_STRING = 20;
inline constexpr std::int16_t ITEM_ARRAY = 27;
inline constexpr std::int16_t ITEM_LIST = 28;
inline constexpr std::int16_t ITEM_TEXT = 66;
inline constexpr std::int16_t ITEM_HANDLE_POINTER = 67;

// One tagged item of a message: 24 bytes. The value sits at byte 8, except
// that ITEM_BOOL keeps its int32 at byte 12 and ITEM_STRING, ITEM_ARRAY and
// ITEM_LIST keep an int16 count at byte 10 and their address at byte 16.
struct ObjectItem {
  std::int16_t tag;            // 0
  std::int16_t type;           // 2
  std::uint32_t reserved_4;    // 4: left as it happens to be
  union {
    std::uint8_t ch;           // ITEM_CHAR
    std::int32_t i32;          // ITEM_INT, ITEM_LONG
    double d;                  // ITEM_DOUBLE
    void* ptr;                 // ITEM_VARIABLE, ITEM_VALUES, ITEM_OBJECT, ITEM_POINTER, ITEM_HANDLE_POINTER
    TextHandle text;           // ITEM_TEXT
    struct {
      std::int16_t reserved_8;
      std::int16_t count;      // 10: ITEM_STRING length, ITEM_ARRAY / ITEM_LIST count
      std::int32_t truth;      // 12: ITEM_BOOL
    } small;
  } value;                     // 8
  const void* address;         // 16: ITEM_STRING characters, ITEM_ARRAY handles, ITEM_LIST items
};
static_assert(offsetof(ObjectItem, tag) == 0);
static_assert(offsetof(ObjectItem, type) == 2);
static_assert(offsetof(ObjectItem, value) == 8);
static_assert(offsetof(ObjectItem, value.small.count) == 10);
static_assert(offsetof(ObjectItem, value.small.truth) == 12);
static_assert(offsetof(ObjectItem, address) == 16);
static_assert(sizeof(ObjectItem) == 24);

// Item builders: each returns a zero-filled item with the fields of its type.
// An item is written as its three words (head: tag, type and the reserved
// word; value; address), so that it goes straight into its place in eight-
// byte stores. Built field by field in a zeroed temporary, it was copied on
// with wide loads over the narrow stores just made, which the processor
// cannot forward: a message of a few items stalled for each. copy_item
// copies an item by the same words.
namespace item_words {
static_assert(std::endian::native == std::endian::little, "an item's words are those of a little-endian machine");
constexpr std::uint64_t head(std::int16_t tag, std::int16_t type) {
  return std::uint64_t{static_cast<std::uint16_t>(tag)} | std::uint64_t{static_cast<std::uint16_t>(type)} << 16;
}
inline ObjectItem item(std::int16_t tag, std::int16_t type, std::uint64_t value, const void* address = nullptr) {
  ObjectItem item;
  const std::uint64_t first = head(tag, type);
  std::memcpy(reinterpret_cast<char*>(&item), &first, 8);
  std::memcpy(reinterpret_cast<char*>(&item) + 8, &value, 8);
  std::memcpy(reinterpret_cast<char*>(&item) + 16, &address, 8);
  return item;
}
}  // namespace item_words

inline void copy_item(ObjectItem& to, const ObjectItem& from) {
  std::uint64_t words[3];
  for (int k = 0; k < 3; ++k) std::memcpy(&words[k], reinterpret_cast<const char*>(&from) + 8 * k, 8);
  for (int k = 0; k < 3; ++k) std::memcpy(reinterpret_cast<char*>(&to) + 8 * k, &words[k], 8);
}

inline ObjectItem make_item(std::int16_t tag, std::int16_t type) { return item_words::item(tag, type, 0); }
inline ObjectItem item_char(std::int16_t tag, char c) {
  return item_words::item(tag, ITEM_CHAR, static_cast<std::uint8_t>(c));
}
inline ObjectItem item_int(std::int16_t tag, std::int32_t v) {
  return item_words::item(tag, ITEM_INT, static_cast<std::uint32_t>(v));
}
inline ObjectItem item_long(std::int16_t tag, std::int32_t v) {
  return item_words::item(tag, ITEM_LONG, static_cast<std::uint32_t>(v));
}
inline ObjectItem item_double(std::int16_t tag, double v) {
  return item_words::item(tag, ITEM_DOUBLE, std::bit_cast<std::uint64_t>(v));
}
inline ObjectItem item_bool(std::int16_t tag, bool v) {
  return item_words::item(tag, ITEM_BOOL, std::uint64_t{v ? 1u : 0u} << 32);  // the truth word at byte 12
}
inline ObjectItem item_pointer(std::int16_t tag, std::int16_t type, void* p) {
  return item_words::item(tag, type, reinterpret_cast<std::uintptr_t>(p));
}
inline ObjectItem item_text(std::int16_t tag, TextHandle text) { return item_words::item(tag, ITEM_TEXT, text); }
inline ObjectItem item_counted(std::int16_t tag, std::int16_t type, const void* address, std::int16_t count) {
  // The count is the 16-bit word at byte 10.
  return item_words::item(tag, type, std::uint64_t{static_cast<std::uint16_t>(count)} << 16, address);
}
inline ObjectItem item_string(std::int16_t tag, const char* chars, std::int16_t length) {
  return item_counted(tag, ITEM_STRING, chars, length);
}

struct ObjectClass;

// A host object: its first word is its class.
struct HostObject {
  ObjectClass* object_class;
};
static_assert(sizeof(HostObject) == 8);

// A method: (object, method data, kind, item count, items) -> status.
using MethodFunction = std::int32_t (*)(HostObject* object, void* data, std::int64_t kind,
                                        std::int64_t count, ObjectItem* items);

struct MethodImpl {
  MethodFunction function;     // 0
  void* reserved_8;            // 8
  std::int32_t kind;           // 16
  std::int32_t reserved_20;    // 20
};
static_assert(offsetof(MethodImpl, function) == 0);
static_assert(offsetof(MethodImpl, kind) == 16);
static_assert(sizeof(MethodImpl) == 24);

// One node of a bucket chain.
struct MethodEntry {
  MethodEntry* next;           // 0
  void* data;                  // 8
  const MethodImpl* impl;      // 16
  std::int32_t message_id;     // 24
  std::int32_t reserved_28;    // 28
};
static_assert(offsetof(MethodEntry, next) == 0);
static_assert(offsetof(MethodEntry, data) == 8);
static_assert(offsetof(MethodEntry, impl) == 16);
static_assert(offsetof(MethodEntry, message_id) == 24);
static_assert(sizeof(MethodEntry) == 32);

// A class record as the host lays it out.
struct ObjectClass {
  void* reserved_0;                        // 0: host's own
  ObjectClass* superclass;                 // 8: null at the root
  MethodEntry** buckets;                   // 16: one chain head per bucket
  std::uint8_t reserved_24[24];            // 24
  const MethodImpl* get_attribute_impl;    // 48: ENTRY_GET_ATTRIBUTE
  void* get_attribute_data;                // 56
  std::uint8_t reserved_64[16];            // 64
  const MethodImpl* release_impl;          // 80: ENTRY_RELEASE
  void* release_data;                      // 88
  std::uint8_t reserved_96[32];            // 96
  std::int32_t bucket_mask;                // 128
  std::int32_t reserved_132;               // 132
};
static_assert(offsetof(ObjectClass, superclass) == 8);
static_assert(offsetof(ObjectClass, buckets) == 16);
static_assert(offsetof(ObjectClass, get_attribute_impl) == 48);
static_assert(offsetof(ObjectClass, get_attribute_data) == 56);
static_assert(offsetof(ObjectClass, release_impl) == 80);
static_assert(offsetof(ObjectClass, release_data) == 88);
static_assert(offsetof(ObjectClass, bucket_mask) == 128);
static_assert(sizeof(ObjectClass) == 136);

// Byte offsets of the two built-in entries (and their data) in a class.
inline constexpr std::size_t ENTRY_GET_ATTRIBUTE = 48;
inline constexpr std::size_t ENTRY_RELEASE = 80;
// Kinds passed to the built-in entries.
inline constexpr std::int64_t KIND_GET_ATTRIBUTE = 2;
inline constexpr std::int64_t KIND_RELEASE = 4;

// Statuses: 0 or positive success, negative failure.
inline constexpr std::int32_t STATUS_OK = 0;
inline constexpr std::int32_t STATUS_NO_METHOD = static_cast<std::int32_t>(0x80008001u);
inline constexpr std::int32_t STATUS_NOT_FOUND = static_cast<std::int32_t>(0x80008026u);
inline constexpr std::uint32_t STATUS_CODE_MASK = 0x803fffffu;

// Message ids.
inline constexpr std::int32_t MSG_CREATE_OBJECT = 147;
inline constexpr std::int32_t MSG_ADD_FACT = 164;
inline constexpr std::int32_t MSG_GET_FACT = 175;
inline constexpr std::int32_t MSG_END_COLUMNS = 298;
inline constexpr std::int32_t MSG_END_OBJECT = 299;
inline constexpr std::int32_t MSG_OPEN_GROUP = 300;
inline constexpr std::int32_t MSG_SET_DYNAMIC = 316;
inline constexpr std::int32_t MSG_ADD_ROW = 329;
inline constexpr std::int32_t MSG_ADD_COLUMN = 338;
inline constexpr std::int32_t MSG_SET_COLUMN_FORMAT = 346;
inline constexpr std::int32_t MSG_ADD_NOTE = 358;
inline constexpr std::int32_t MSG_ADD_VALUE_ARRAY = 388;
inline constexpr std::int32_t MSG_OPEN_OUTPUT = 422;
inline constexpr std::int32_t MSG_CLOSE_OUTPUT = 428;
inline constexpr std::int32_t MSG_END_TITLES = 435;
inline constexpr std::int32_t MSG_SET_TITLE = 439;
inline constexpr std::int32_t MSG_SCOPE = 451;
inline constexpr std::int32_t MSG_RELEASE_DATASET = 494;
inline constexpr std::int32_t MSG_OPEN_REFERENCE = 708;
inline constexpr std::int32_t MSG_EMIT_GRAPH = 2826;
inline constexpr std::int32_t MSG_EMIT_BOX_GRAPH = 4660;

// Tags.
inline constexpr std::int16_t TAG_NONE = 0;
inline constexpr std::int16_t TAG_COLUMN_TYPE = 103;

// Column types (the TAG_COLUMN_TYPE value of MSG_ADD_COLUMN): integers of
// the ITEM_INT and ITEM_LONG kinds, doubles, and characters.
inline constexpr std::int32_t COLUMN_INT = 3;
inline constexpr std::int32_t COLUMN_LONG = 4;
inline constexpr std::int32_t COLUMN_DOUBLE = 5;
inline constexpr std::int32_t COLUMN_CHARACTER = 6;
inline constexpr std::int16_t TAG_ARRAY_CODE = 105;
inline constexpr std::int16_t TAG_NAME = 138;
inline constexpr std::int16_t TAG_CLASS_FAMILY = 143;
inline constexpr std::int16_t TAG_RESULT = 144;
inline constexpr std::int16_t TAG_CLASS_NAME = 146;
inline constexpr std::int16_t TAG_POSITION = 148;
inline constexpr std::int16_t TAG_ATTRIBUTE_LIST = 174;
inline constexpr std::int16_t TAG_ARRAY_LABEL = 267;
inline constexpr std::int16_t TAG_FORMAT_DECIMALS = 270;
inline constexpr std::int16_t TAG_FORMAT_WIDTH = 272;
inline constexpr std::int16_t TAG_JUSTIFY = 273;
inline constexpr std::int16_t TAG_ARRAY_OPTION = 278;
inline constexpr std::int16_t TAG_ARRAY_FLAG = 280;
inline constexpr std::int16_t TAG_DATA = 285;
inline constexpr std::int16_t TAG_ATTR_VALUE = 287;
inline constexpr std::int16_t TAG_LENGTH = 289;
inline constexpr std::int16_t TAG_END_FLAG = 291;
inline constexpr std::int16_t TAG_LABEL = 296;
inline constexpr std::int16_t TAG_GRAPH_DATASET = 307;
inline constexpr std::int16_t TAG_SECOND_LABEL = 310;
inline constexpr std::int16_t TAG_ATTR_NAME = 311;
inline constexpr std::int16_t TAG_DATASET = 321;
inline constexpr std::int16_t TAG_ROW_COUNT = 333;
inline constexpr std::int16_t TAG_ROW_COUNT_GIVEN = 336;
inline constexpr std::int16_t TAG_VALUE_TYPE = 337;
inline constexpr std::int16_t TAG_TEMPLATE = 339;
inline constexpr std::int16_t TAG_FORMAT_NAME = 340;
inline constexpr std::int16_t TAG_COLUMN_NUMBER = 347;
inline constexpr std::int16_t TAG_SUBTITLE = 358;
inline constexpr std::int16_t TAG_ARRAY_FLAG_B = 366;
inline constexpr std::int16_t TAG_UPDATE_MODE = 371;
inline constexpr std::int16_t TAG_RESULT_B = 384;
inline constexpr std::int16_t TAG_ARRAY_VALUES = 389;
inline constexpr std::int16_t TAG_ARRAY_DIM1 = 390;
inline constexpr std::int16_t TAG_ARRAY_DIM2 = 391;
inline constexpr std::int16_t TAG_ARRAY_TEXT = 394;
inline constexpr std::int16_t TAG_ARRAY_BYTE_A = 396;
inline constexpr std::int16_t TAG_ARRAY_BYTE_B = 397;
inline constexpr std::int16_t TAG_DIM1_VARIABLES = 398;
inline constexpr std::int16_t TAG_DIM1_NAMES = 399;
inline constexpr std::int16_t TAG_DIM2_VARIABLES = 408;
inline constexpr std::int16_t TAG_DIM2_NAMES = 409;
inline constexpr std::int16_t TAG_GROUP_OPTION = 435;
inline constexpr std::int16_t TAG_LINE = 440;
inline constexpr std::int16_t TAG_CLEAR_LINE = 442;
inline constexpr std::int16_t TAG_SCOPE_NAME = 451;
inline constexpr std::int16_t TAG_TEXT = 577;
inline constexpr std::int16_t TAG_HEADING_STYLE = 619;
inline constexpr std::int16_t TAG_REFERENCE = 784;
inline constexpr std::int16_t TAG_GRAPHICS_ENABLED = 1334;
inline constexpr std::int16_t TAG_SOURCE_VARIABLE = 2224;
inline constexpr std::int16_t TAG_MAIN_TITLE = 2558;
inline constexpr std::int16_t TAG_FACTOID_MODE = 2640;
inline constexpr std::int16_t TAG_DATA_OBJECTS = 2829;
inline constexpr std::int16_t TAG_DATA_ARRAY = 2978;
inline constexpr std::int16_t TAG_DATA_ITEM_A = 2979;
inline constexpr std::int16_t TAG_DATA_ITEM_B = 2980;
inline constexpr std::int16_t TAG_BOX_CODE = 4661;
inline constexpr std::int16_t TAG_CATEGORY_COLUMN = 4662;

// ---------------------------------------------------------------------------
// Host data records

// A variable descriptor (host-owned).
struct VariableInfo {
  std::uint8_t reserved_0[36];
  std::int32_t length;            // 36: bytes of a value
  std::int32_t number;            // 40: the variable's number in its data set
  std::int16_t name_length;       // 44
  std::int16_t label_length;      // 46
  std::uint8_t type;              // 48: 1 numeric, 2 character
  std::uint8_t reserved_49[3];
  std::int32_t format_handle;     // 52
  // The two words that tell whether a format is attached: the data set's
  // description names a display format (w.d, BESTw., $w.) for the variable;
  // a format of its own (named, or value labels) is attached, so that its
  // formatted values are not the host's default ones.
  std::int32_t format_named;      // 56
  std::int32_t format_attached;   // 60
  std::int16_t format_decimals;   // 64: decimals of the format (0 for BESTw., $w. and value labels)
  std::uint8_t reserved_66[6];
  const char* name;               // 72: not terminated
  const char* label;              // 80
  std::uint8_t reserved_88[4];
  std::int32_t formatted_width;   // 92
  std::uint8_t reserved_96[72];
  void* format_object;            // 168
};
static_assert(offsetof(VariableInfo, length) == 36);
static_assert(offsetof(VariableInfo, number) == 40);
static_assert(offsetof(VariableInfo, name_length) == 44);
static_assert(offsetof(VariableInfo, label_length) == 46);
static_assert(offsetof(VariableInfo, type) == 48);
static_assert(offsetof(VariableInfo, format_handle) == 52);
static_assert(offsetof(VariableInfo, format_named) == 56);
static_assert(offsetof(VariableInfo, format_attached) == 60);
static_assert(offsetof(VariableInfo, format_decimals) == 64);
static_assert(offsetof(VariableInfo, name) == 72);
static_assert(offsetof(VariableInfo, label) == 80);
static_assert(offsetof(VariableInfo, formatted_width) == 92);
static_assert(offsetof(VariableInfo, format_object) == 168);
static_assert(sizeof(VariableInfo) == 176);

inline constexpr std::uint8_t VARIABLE_NUMERIC = 1;
inline constexpr std::uint8_t VARIABLE_CHARACTER = 2;

struct DatasetRequest;
using DatasetIoFunction = std::int32_t (*)(DatasetRequest* request);

// The handle's table of direct read and write functions.
struct DatasetFunctionTable {
  DatasetIoFunction read_next;   // entry 0
  DatasetIoFunction reserved_1;
  DatasetIoFunction reserved_2;
  DatasetIoFunction write_next;  // entry 3
};
static_assert(offsetof(DatasetFunctionTable, read_next) == 0);
static_assert(offsetof(DatasetFunctionTable, write_next) == 24);

// A host data set handle: the fields of the direct read.
struct DatasetHandle {
  std::uint8_t reserved_0[24];
  const DatasetFunctionTable* functions;  // 24
  void* current_record;           // 32: set by the module after a direct read
  std::int32_t status;            // 40: last direct read status, stored by the module
  std::int32_t reserved_44;
  void* general_record;           // 48: the record after host_read_next
  std::uint8_t reserved_56[12];
  std::int32_t flags;             // 68: bit 0 reads go through host_read_next; bit 1 status checks
  std::int64_t observation_counter;  // 72
};
static_assert(offsetof(DatasetHandle, functions) == 24);
static_assert(offsetof(DatasetHandle, current_record) == 32);
static_assert(offsetof(DatasetHandle, status) == 40);
static_assert(offsetof(DatasetHandle, general_record) == 48);
static_assert(offsetof(DatasetHandle, flags) == 68);
static_assert(offsetof(DatasetHandle, observation_counter) == 72);
static_assert(sizeof(DatasetHandle) == 80);

inline constexpr std::int32_t DATASET_READ_GENERAL = 0x1;
inline constexpr std::int32_t DATASET_CHECK_STATUS = 0x2;

// A request of the direct data access (caller-owned, zero-filled).
struct DatasetRequest {
  DatasetHandle* dataset;         // 0
  std::uint8_t reserved_8[8];
  void* buffer;                   // 16
  void* record;                   // 24
  std::int64_t result;            // 32
  std::int32_t reserved_40;
  std::int32_t flags;             // 44: 0x40 count the observation
  std::int32_t kind;              // 48
  std::int32_t reserved_52;
};
static_assert(offsetof(DatasetRequest, dataset) == 0);
static_assert(offsetof(DatasetRequest, buffer) == 16);
static_assert(offsetof(DatasetRequest, record) == 24);
static_assert(offsetof(DatasetRequest, result) == 32);
static_assert(offsetof(DatasetRequest, flags) == 44);
static_assert(offsetof(DatasetRequest, kind) == 48);
static_assert(sizeof(DatasetRequest) == 56);

inline constexpr std::int32_t REQUEST_COUNT_OBSERVATION = 0x40;
inline constexpr std::int32_t REQUEST_START_PASS = 1;
inline constexpr std::int32_t REQUEST_OBS_NUMBER = 7;
inline constexpr std::int32_t REQUEST_READ_NEXT = 11;

// The object called by a reader's fast transfer: its first word is the
// function, called with the object's address.
struct TransferObject {
  void (*function)(TransferObject* self);
};

// The record at an observation reader's source_record: word at 32 is the
// fast transfer function, or null.
struct TransferSource {
  std::uint8_t reserved_0[32];
  void (*transfer)(TransferObject* self);  // 32
};
static_assert(offsetof(TransferSource, transfer) == 32);

// An observation reader (host-made): the fields of the fast transfer.
struct ObservationReader {
  std::uint8_t reserved_0[16];
  const TransferSource* source_record;  // 16
  std::uint8_t reserved_24[8];
  TransferObject* transfer_object;      // 32
  void (*transfer_function)(TransferObject* self);  // 40: set by the module before the call
  std::uint64_t cleared_word;           // 48: set to 0 by the module before the call
  std::uint8_t reserved_56[8];
  std::int32_t flags;                   // 64: bit 0 fast transfer allowed
  std::int32_t reserved_68;
};
static_assert(offsetof(ObservationReader, source_record) == 16);
static_assert(offsetof(ObservationReader, transfer_object) == 32);
static_assert(offsetof(ObservationReader, transfer_function) == 40);
static_assert(offsetof(ObservationReader, cleared_word) == 48);
static_assert(offsetof(ObservationReader, flags) == 64);
static_assert(sizeof(ObservationReader) == 72);

inline constexpr std::int32_t READER_FAST_TRANSFER = 0x1;

// An observation writer (host-made by host_writer_create) offers its fast
// transfer through the same fields as a reader: flag bit 0, the source
// record's function at 32 and the transfer object.
using ObservationWriter = ObservationReader;

// The creation block of host_create_utility_dataset: 840 bytes, zeroed by
// the caller, who sets the name and the three words below.
struct UtilityDatasetBlock {
  std::uint8_t reserved_0[32];
  std::int16_t name_length;       // 32: 8 from the callers ("OUTSORTD")
  char name[32];                  // 34: not terminated
  std::uint8_t reserved_66[14];
  std::int32_t kind;              // 80: 2
  std::uint8_t reserved_84[12];
  std::int64_t limit;             // 96: -1
  std::uint8_t reserved_104[8];
  std::int64_t start;             // 112: 0
  std::uint8_t reserved_120[720];
};
static_assert(offsetof(UtilityDatasetBlock, name_length) == 32);
static_assert(offsetof(UtilityDatasetBlock, name) == 34);
static_assert(offsetof(UtilityDatasetBlock, kind) == 80);
static_assert(offsetof(UtilityDatasetBlock, limit) == 96);
static_assert(offsetof(UtilityDatasetBlock, start) == 112);
static_assert(sizeof(UtilityDatasetBlock) == 840);

// Access modes of host_dataset_set_mode: before reading (the data set is
// read from its first observation again) and after writing (the rows
// written become the data set's observations).
inline constexpr std::int32_t DATASET_MODE_READ = 0x1000001;
inline constexpr std::int32_t DATASET_MODE_WRITTEN = 0x2000001;

// The operation code of host_read_status for a failed direct write.
inline constexpr std::int32_t STATUS_OPERATION_READ = 1;
inline constexpr std::int32_t STATUS_OPERATION_WRITE = 4;

// Reader binding kinds of host_reader_bind.
inline constexpr std::int32_t BIND_NUMERIC = 1;
inline constexpr std::int32_t BIND_CHARACTERS = 2;
inline constexpr std::int32_t BIND_FORMATTED = 4;
inline constexpr std::int32_t BIND_PACKED = 8;

// Data set attribute codes of host_dataset_attribute.
inline constexpr std::int32_t ATTRIBUTE_ROW_COUNT = 2;
inline constexpr std::int32_t ATTRIBUTE_OBS_COUNT = 3;
inline constexpr std::int32_t ATTRIBUTE_OBS_NUMBERS = 17;
inline constexpr std::int32_t ATTRIBUTE_BY_READY = 23;

// Missing values: NaNs with the top 16 bits all ones and the code in the next byte.
inline constexpr std::uint64_t MISSING_STANDARD_BITS = 0xFFFFD10000000000ull;
inline constexpr std::uint64_t MISSING_NOT_APPLICABLE_BITS = 0xFFFFD20000000000ull;
// The codes of a result past either end of the double range (a quotient or
// an exponential that overflows stands for the infinity of its sign).
inline constexpr std::uint64_t MISSING_MINUS_INFINITY_BITS = 0xFFFFB20000000000ull;
inline constexpr std::uint64_t MISSING_PLUS_INFINITY_BITS = 0xFFFFB60000000000ull;

}  // namespace zav
