// Statement parsing records shared by the module and the host parser: the
// step's ParseState, the GrammarDescriptor that carries the grammar tables,
// the ParsedStatements block the parser leaves behind with its 24-byte value
// slots, and the numbering the grammar's action markers write into them
// (action codes, option flags, slots, list element kinds and list markers).
//
// Every record here is read by both sides, so each layout is fixed to the
// byte and checked with static_assert. Bytes named host_area_* belong to the
// host parser; the module never reads or writes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav {

// ---------------------------------------------------------------------------
// Grammar dimensions
// ---------------------------------------------------------------------------

inline constexpr int16_t kGrammarFormatCode = 1;
inline constexpr int16_t kTerminalCount = 121;      // terminals are 1 .. 121
inline constexpr int16_t kFirstNonterminal = 122;   // nonterminals are 122 .. 223
inline constexpr int16_t kNonterminalCount = 102;
inline constexpr int16_t kLastSymbol = 223;
inline constexpr int16_t kProductionCount = 233;
inline constexpr int16_t kActionMarkerCount = 105;
inline constexpr int16_t kTokenClassCount = 19;     // terminals the scanner classifies
inline constexpr int16_t kParseTableSize = 890;     // used cells of parse_table
inline constexpr int16_t kCheapestStringsLength = 110;
inline constexpr int16_t kCostInfinity = 127;       // a repair that is never made
inline constexpr int16_t kCostLimit = 63;
inline constexpr int32_t kTokenTextsLength = 854;   // bytes of token_texts

// Terminal numbers the host scanner and driver need by name.
inline constexpr int16_t kTokenStatementEnd = 1;    // "ENDJB"
inline constexpr int16_t kTokenName = 2;            // "NAMEX"
inline constexpr int16_t kTokenQuotedString = 3;    // "QS"
inline constexpr int16_t kTokenInteger = 4;         // "INT"
inline constexpr int16_t kTokenNumber = 5;          // "NBR"
inline constexpr int16_t kTokenCompound = 6;        // "COMPOUND"
inline constexpr int16_t kTokenFormat = 7;          // "FMT"
inline constexpr int16_t kTokenDate = 8;            // "DATE"
inline constexpr int16_t kTokenTime = 9;            // "TIME"
inline constexpr int16_t kTokenDatetime = 10;       // "DATETIME"
inline constexpr int16_t kTokenMissing = 11;        // "MISSING"
inline constexpr int16_t kTokenLiteralName = 12;    // "VLITERAL"
inline constexpr int16_t kTokenEndMarker = 121;     // "$$$", after each statement unit

// Room each packed table occupies; entries past the used count are zero.
inline constexpr int32_t kRhsWordsSpace = 640;
inline constexpr int32_t kProductionTableSpace = 240;   // production_offsets, production_lhs
inline constexpr int32_t kParseTableSpace = 896;
inline constexpr int32_t kNonterminalTableSpace = 112;  // row_bases, cheapest_string_offsets
inline constexpr int32_t kActionTableSpace = 112;       // action_codes, action_arg_offsets
inline constexpr int32_t kActionArgsSpace = 144;
inline constexpr int32_t kTokenTextsSpace = 864;
inline constexpr int32_t kTerminalTableSpace = 128;     // token_text_offsets, token_numbers, delete_costs
inline constexpr int32_t kInsertCostsSpace = 224;
inline constexpr int32_t kCheapestStringsSpace = 112;

// Trace level handed to host_run_parser: 2 for the syntax trace plus 1 for
// the semantic trace.
inline constexpr int32_t kTraceSyntax = 2;
inline constexpr int32_t kTraceSemantics = 1;

// ---------------------------------------------------------------------------
// Action codes (GrammarAction): what the host parser does for a marker
// ---------------------------------------------------------------------------

// The codes are listed once, in zav/grammar_actions.def.
enum GrammarAction : int16_t {
#define ZAV_GRAMMAR_ACTION(name, code) name = code,
#include "zav/grammar_actions.def"
};

// Scanner modes of ACT_SCANNER_MODE.
inline constexpr int16_t kScannerModeDatasetName1 = 208;
inline constexpr int16_t kScannerModeDatasetName2 = 108;
inline constexpr int16_t kScannerModeOptionsOpen = 18;
inline constexpr int16_t kScannerModeOptionsClose = 118;

// ---------------------------------------------------------------------------
// ParsedStatements numbering
// ---------------------------------------------------------------------------

// Option flags (ACT_SET_FLAG n sets flag n; numbers not listed are never set).
enum OptionFlag : int32_t {
  OPT_CI_EQUAL = 1,
  OPT_CI_UMPU = 2,
  OPT_CI_NONE = 3,
  OPT_COCHRAN = 4,
  OPT_NOBYVAR = 5,
  OPT_SIDES_L = 7,
  OPT_SIDES_U = 8,
  OPT_DIST_NORMAL = 9,
  OPT_DIST_LOGNORMAL = 10,
  OPT_TEST_DIFF = 11,
  OPT_TEST_RATIO = 12,
  OPT_TOST = 13,
  OPT_IGNOREPERIOD = 14,
  OPT_PLOTS = 16,
  OPT_PLOTS_UNPACK = 17,
  OPT_PLOTS_ONLY = 18,
  OPT_PLOTS_SHOWH0 = 19,
  OPT_PLOT_HISTOGRAM = 20,
  OPT_PLOT_BOX = 21,
  OPT_PLOT_INTERVAL = 22,
  OPT_PLOT_SUMMARY = 23,
  OPT_PLOT_QQ = 24,
  OPT_PLOT_PROFILES = 25,
  OPT_PLOT_AGREEMENT = 26,
  OPT_PLOTS_ALL = 27,
  OPT_PLOTS_NONE = 28,
  OPT_INTERVAL_PERGROUP = 29,
  OPT_INTERVAL_TEST = 30,
  OPT_INTERVAL_TREATMENT = 31,
  OPT_INTERVAL_PERIOD = 32,
  OPT_SUMMARY_UNPACK = 33,
  OPT_PROFILES_TREATMENT = 34,
  OPT_PROFILES_PERIOD = 35,
  OPT_AGREEMENT_TREATMENT = 36,
  OPT_AGREEMENT_PERIOD = 37,
  OPT_XDEVTESTX = 43,
};

// Value slots (ACT_SLOT_COUNT gives their number, kSlotCount).
enum SlotIndex : int32_t {
  SLOT_BY = 0,
  SLOT_VAR = 1,
  SLOT_CLASS = 2,
  SLOT_PAIRED = 3,
  SLOT_DATA = 4,
  SLOT_FREQ = 5,
  SLOT_WEIGHT = 6,
  SLOT_H0 = 8,
  SLOT_ALPHA = 9,
  SLOT_TOST_FIRST = 11,
  SLOT_TOST_SECOND = 12,
  SLOT_CROSSOVER_FIRST = 13,
  SLOT_CROSSOVER_SECOND = 14,
  SLOT_ORDER = 15,
  SLOT_SIDES = 16,
};
inline constexpr int32_t kSlotCount = 17;

// Element kinds handed over with ACT_ADD_ELEMENT.
enum ListElementKind : int32_t {
  ELEM_NAME = 1,             // a
  ELEM_RANGE = 2,            // a-b
  ELEM_POSITION_RANGE = 3,   // a--b
  ELEM_NUMERIC_RANGE = 4,    // a-NUMERIC-b
  ELEM_CHARACTER_RANGE = 5,  // a-CHARACTER-b, a-CHAR-b
  ELEM_PREFIX = 6,           // a:
  ELEM_ALL_NUMERIC = 7,      // _NUMERIC_
  ELEM_ALL_CHARACTER = 8,    // _CHARACTER_, _CHAR_
  ELEM_ALL = 9,              // _ALL_
};

// Variable types a list admits (second argument of ACT_SELECT_LIST).
enum ListTypeMask : int32_t {
  LIST_NUMERIC = 1,
  LIST_ANY_TYPE = 3,
};

// Markers of the PAIRED list, stored negated in the item list.
enum PairMarker : int32_t {
  PAIR_ELEMENTWISE = 1,      // operator ":"
  PAIR_CROSS = 2,            // operator "*"
  PAIR_REQUEST_START = 3,
  PAIR_RIGHT_SIDE = 4,
  PAIR_LIST_END = 5,
};

// ORDER= codes, stored negated in the ORDER list, one per ORDER= given.
enum OrderCode : int32_t {
  ORDER_FORMATTED = 38,
  ORDER_DATA = 39,
  ORDER_FREQ = 40,
  ORDER_INTERNAL = 41,
  ORDER_MIXED = 42,
};

// Items of the BY statement (ACT_BY_ITEM).
enum ByItemCode : int32_t {
  BY_ITEM_END = 0,
  BY_ITEM_VARIABLE = 1,
  BY_ITEM_DESCENDING = 2,
  BY_ITEM_NOTSORTED = 3,
};

// ---------------------------------------------------------------------------
// ValueSlot and ParsedStatements
// ---------------------------------------------------------------------------

// One of the seventeen value slots. Which member of the 8-byte value is
// meant depends on the slot: a number (H0, ALPHA, TOST, SIDES), the opened
// data set (DATA) or the counts of an item list (every list slot).
struct ValueSlot {
  uint8_t given;             // the statement or option that fills the slot was given
  uint8_t host_area_01[7];
  union {
    double numeric_value;
    void* dataset_handle;
    struct {
      int32_t item_count;      // entries of item_list, markers included
      int32_t distinct_count;  // set for the rewritten VAR slot of a PAIRED step
    };
  };
  int32_t* item_list;        // variable numbers (>= 0) and negative markers
};
static_assert(sizeof(ValueSlot) == 24);
static_assert(offsetof(ValueSlot, given) == 0);
static_assert(offsetof(ValueSlot, numeric_value) == 8);
static_assert(offsetof(ValueSlot, dataset_handle) == 8);
static_assert(offsetof(ValueSlot, item_count) == 8);
static_assert(offsetof(ValueSlot, distinct_count) == 12);
static_assert(offsetof(ValueSlot, item_list) == 16);

// The block the host parser leaves for the step. The procedure reads only
// the option flags and the value slots (and rewrites the VAR slot of a
// PAIRED step); the rest is the host parser's.
inline constexpr int32_t kOptionFlagBytes = 8;   // flags 0 .. 63
struct ParsedStatements {
  uint8_t host_area_00[0x28];
  uint8_t option_flags[kOptionFlagBytes];       // flag n: bit 0x80 >> (n % 8) of byte n / 8
  uint8_t host_area_30[0x20];
  ValueSlot* value_slots;                       // kSlotCount entries
};
static_assert(offsetof(ParsedStatements, option_flags) == 0x28);
static_assert(offsetof(ParsedStatements, value_slots) == 0x50);
static_assert(sizeof(ParsedStatements) == 0x58);

// Mask and byte of option flag n in the flag array.
inline constexpr uint8_t option_flag_mask(int32_t n) { return static_cast<uint8_t>(0x80u >> (n % 8)); }
inline constexpr int32_t option_flag_byte(int32_t n) { return n / 8; }

// True when flag n (0 .. 8 * kOptionFlagBytes - 1) is set; false for any
// other n.
inline constexpr bool option_flag_set(const ParsedStatements& parsed, int32_t n) {
  if (n < 0 || n >= 8 * kOptionFlagBytes) return false;
  return (parsed.option_flags[option_flag_byte(n)] & option_flag_mask(n)) != 0;
}

// Sets flag n (the host parser's ACT_SET_FLAG); flags out of range are ignored.
inline constexpr void set_option_flag(ParsedStatements& parsed, int32_t n) {
  if (n < 0 || n >= 8 * kOptionFlagBytes) return;
  parsed.option_flags[option_flag_byte(n)] |= option_flag_mask(n);
}

static_assert(option_flag_byte(13) == 1 && option_flag_mask(13) == 0x04);
static_assert(option_flag_byte(43) == 5 && option_flag_mask(43) == 0x10);
static_assert(option_flag_mask(0) == 0x80);

// ---------------------------------------------------------------------------
// ParseState
// ---------------------------------------------------------------------------

// The step's parse record: 320 bytes allocated zero-filled by
// init_parse_state; the host parser fills parsed_statements and
// parse_status, and keeps its own state in the host areas.
inline constexpr uint32_t kParseStateAllocFlags = 0x3006;
struct ParseState {
  ParsedStatements* parsed_statements;  // 0x000
  uint8_t host_area_008[0x10];
  int16_t parse_status;                 // 0x018: non-zero ends the step with this code
  uint8_t host_area_01a[0xf0 - 0x1a];
  uint64_t start_value_b;               // 0x0f0: host_step_value_b at start-up
  uint64_t start_value_a;               // 0x0f8: host_step_value_a at start-up
  uint64_t step_slot;                   // 0x100: registered with host_step_register
  uint64_t start_value_c;               // 0x108: host_step_value_c at start-up
  uint8_t host_area_110[0x138 - 0x110];
  uint8_t trace_syntax;                 // 0x138: DEBUG contains "SYN"
  uint8_t trace_semantics;              // 0x139: DEBUG contains "SEM"
  uint8_t host_area_13a[0x140 - 0x13a];
};
static_assert(sizeof(ParseState) == 320);
static_assert(offsetof(ParseState, parsed_statements) == 0x000);
static_assert(offsetof(ParseState, parse_status) == 0x018);
static_assert(offsetof(ParseState, start_value_b) == 0x0f0);
static_assert(offsetof(ParseState, start_value_a) == 0x0f8);
static_assert(offsetof(ParseState, step_slot) == 0x100);
static_assert(offsetof(ParseState, start_value_c) == 0x108);
static_assert(offsetof(ParseState, trace_syntax) == 0x138);
static_assert(offsetof(ParseState, trace_semantics) == 0x139);

// ---------------------------------------------------------------------------
// GrammarDescriptor
// ---------------------------------------------------------------------------

// What the host parser is handed: the header words, the fifteen table
// pointers in their fixed order, the repair costs, the two call-backs and
// the parser handle. 328 bytes; allocated by build_grammar_descriptor as a
// copy of the image record's grammar_template (kGrammarTemplate).
inline constexpr uint32_t kGrammarDescriptorAllocFlags = 0x2004;
struct GrammarDescriptor {
  int16_t format_code;                  // 0x00: 1
  int16_t first_nonterminal;            // 0x02: 122
  int16_t terminal_count;               // 0x04: 121
  int16_t table_size;                   // 0x06: 890 cells of parse_table
  const int16_t* rhs_words;             // 0x08
  const int16_t* production_offsets;    // 0x10
  const int16_t* production_lhs;        // 0x18
  const int16_t* parse_table;           // 0x20
  const int16_t* row_bases;             // 0x28
  const int16_t* action_codes;          // 0x30
  const int16_t* action_arg_offsets;    // 0x38
  const int16_t* action_args;           // 0x40
  const uint8_t* token_texts;           // 0x48
  const int16_t* token_text_offsets;    // 0x50
  const int16_t* token_numbers;         // 0x58
  const uint8_t* delete_costs;          // 0x60
  const uint8_t* insert_costs;          // 0x68
  const int16_t* cheapest_string_offsets;  // 0x70
  const int16_t* cheapest_strings;      // 0x78
  int16_t cost_infinity;                // 0x80: 127
  int16_t cost_limit;                   // 0x82: 63
  int16_t cheapest_strings_length;      // 0x84: 110
  uint8_t host_area_86[2];
  void* parser_callback_a;              // 0x88: handle from host_bind_function
  void* parser_callback_b;              // 0x90
  uint8_t host_area_98[0xc0 - 0x98];
  int16_t token_class_count;            // 0xc0: 19
  uint8_t host_area_c2[0xf8 - 0xc2];
  void* parser_handle;                  // 0xf8: from host_create_parser_handle
  uint8_t host_area_100[0x148 - 0x100];
};
static_assert(sizeof(GrammarDescriptor) == 328);
static_assert(offsetof(GrammarDescriptor, format_code) == 0x00);
static_assert(offsetof(GrammarDescriptor, first_nonterminal) == 0x02);
static_assert(offsetof(GrammarDescriptor, terminal_count) == 0x04);
static_assert(offsetof(GrammarDescriptor, table_size) == 0x06);
static_assert(offsetof(GrammarDescriptor, rhs_words) == 0x08);
static_assert(offsetof(GrammarDescriptor, production_offsets) == 0x10);
static_assert(offsetof(GrammarDescriptor, production_lhs) == 0x18);
static_assert(offsetof(GrammarDescriptor, parse_table) == 0x20);
static_assert(offsetof(GrammarDescriptor, row_bases) == 0x28);
static_assert(offsetof(GrammarDescriptor, action_codes) == 0x30);
static_assert(offsetof(GrammarDescriptor, action_arg_offsets) == 0x38);
static_assert(offsetof(GrammarDescriptor, action_args) == 0x40);
static_assert(offsetof(GrammarDescriptor, token_texts) == 0x48);
static_assert(offsetof(GrammarDescriptor, token_text_offsets) == 0x50);
static_assert(offsetof(GrammarDescriptor, token_numbers) == 0x58);
static_assert(offsetof(GrammarDescriptor, delete_costs) == 0x60);
static_assert(offsetof(GrammarDescriptor, insert_costs) == 0x68);
static_assert(offsetof(GrammarDescriptor, cheapest_string_offsets) == 0x70);
static_assert(offsetof(GrammarDescriptor, cheapest_strings) == 0x78);
static_assert(offsetof(GrammarDescriptor, cost_infinity) == 0x80);
static_assert(offsetof(GrammarDescriptor, cost_limit) == 0x82);
static_assert(offsetof(GrammarDescriptor, cheapest_strings_length) == 0x84);
static_assert(offsetof(GrammarDescriptor, parser_callback_a) == 0x88);
static_assert(offsetof(GrammarDescriptor, parser_callback_b) == 0x90);
static_assert(offsetof(GrammarDescriptor, token_class_count) == 0xc0);
static_assert(offsetof(GrammarDescriptor, parser_handle) == 0xf8);

// The descriptor template the image record carries at its grammar_template
// field: header words and costs filled, table pointers, call-backs and the
// parser handle null, every other byte zero.
inline constexpr GrammarDescriptor make_grammar_template() {
  GrammarDescriptor g{};
  g.format_code = kGrammarFormatCode;
  g.first_nonterminal = kFirstNonterminal;
  g.terminal_count = kTerminalCount;
  g.table_size = kParseTableSize;
  g.cost_infinity = kCostInfinity;
  g.cost_limit = kCostLimit;
  g.cheapest_strings_length = kCheapestStringsLength;
  g.token_class_count = kTokenClassCount;
  return g;
}
inline constexpr GrammarDescriptor kGrammarTemplate = make_grammar_template();

}  // namespace zav
