// The step's parse record and the parser run: init_parse_state (start-up
// calls, DEBUG trace flags), build_grammar_descriptor (template copy, table
// pointers, allocation failure), run_statement_parser (call-back binding,
// parser handle, trace level, binding failure) and the parsed-statement
// readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_host.h"
#include "grammar_tables.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "procedure/grammar_descriptor.h"
#include "procedure/module_statement_parser.h"
#include "procedure/parse_state.h"
#include "procedure/parsed_statements.h"
#include "zav/parse_records.h"

using namespace zav;

namespace {

using fake_host::FakeHost;
using fake_host::StepEnded;

// GoogleTest builds a new fixture for each test, so host and its recorded allocations, calls and
// messages start afresh. A test sets up the host's answers first and then calls init().
class ParseStateTest : public ::testing::Test {
 protected:
  // Returns the record through current_parse_state() rather than from the call itself, so the
  // tests see the same record that later readers find.
  zav::ParseState* init() {
    init_parse_state(nullptr, nullptr, nullptr, nullptr);
    return current_parse_state();
  }
  FakeHost host;
};

// The vector comparison of host.calls fixes the order of the start-up calls as well as their
// number; an added, dropped or moved call fails here.
TEST_F(ParseStateTest, InitRegistersTheRecordAndMakesTheStartUpCalls) {
  zav::ParseState* state = init();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(host.statement_record.parse_state, state);
  ASSERT_EQ(host.allocations.size(), 1u);
  EXPECT_EQ(host.allocations[0].size, 320u);
  EXPECT_EQ(host.allocations[0].flags, 0x3006u);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"step_start", "step_register", "value_a", "value_b", "value_c",
                                                  "line_control -2"}));
  // The host is given the address of step_slot inside the record, not its value, which ties the
  // registration to this one block.
  EXPECT_EQ(host.registered_slot, reinterpret_cast<void**>(&state->step_slot));
  EXPECT_EQ(state->start_value_a, fake_host::kValueA);
  EXPECT_EQ(state->start_value_b, fake_host::kValueB);
  EXPECT_EQ(state->start_value_c, fake_host::kValueC);
  EXPECT_EQ(state->trace_syntax, 0);
  EXPECT_EQ(state->trace_semantics, 0);
  EXPECT_EQ(current_parsed_statements(), nullptr);
}

// Each trace word is looked for anywhere in the text and in either order, but its letters must be
// adjacent: "xSEMx" matches, while "SY N SE M" turns nothing on.
TEST_F(ParseStateTest, DebugSettingTurnsOnTheTraces) {
  // The word sits at offsets 240 to 242, the very end of the text, so a copy shortened by even one
  // character would leave trace_semantics at 0.
  const std::string long_text = std::string(240, 'x') + "sem";
  struct Case { const char* debug; int syntax; int semantics; };
  const Case cases[] = {
      {nullptr, 0, 0},
      {"", 0, 0},
      {"   \t ", 0, 0},       // only blanks
      {"syn", 1, 0},          // lower case is upper-cased first
      {"xSEMx", 0, 1},
      {"Sem,SyN", 1, 1},
      {"SY N SE M", 0, 0},
      {long_text.c_str(), 0, 1},  // longer than the local buffer: not cut
  };
  for (const auto& c : cases) {
    // Detaches the previous case's record, so that init() starts with none registered and the
    // flags read below belong to this case.
    host.statement_record.parse_state = nullptr;
    host.debug_setting = c.debug;
    zav::ParseState* state = init();
    EXPECT_EQ(state->trace_syntax, c.syntax) << (c.debug ? c.debug : "(null)");
    EXPECT_EQ(state->trace_semantics, c.semantics) << (c.debug ? c.debug : "(null)");
  }
}

TEST_F(ParseStateTest, LongDebugTextUsesAnAllocatedBufferAndFreesIt) {
  const std::string text = std::string(300, ' ') + "syn";
  // debug_setting only borrows the characters, so text has to outlive the init() call.
  host.debug_setting = text.c_str();
  zav::ParseState* state = init();
  EXPECT_EQ(state->trace_syntax, 1);
  // Entry 0 is the ParseState and entry 1 the text buffer. Its size is the full 303 characters
  // (300 blanks and "syn"): the leading blanks count and no terminator is added.
  ASSERT_EQ(host.allocations.size(), 2u);
  EXPECT_EQ(host.allocations[1].size, text.size());
  EXPECT_EQ(host.live_blocks(), 1u);  // only the ParseState stays
}

TEST_F(ParseStateTest, EncodingServiceUpcasesTheText) {
  // A non-null marker that selects the service path; the address is not real, so nothing may read
  // through it.
  auto* service = reinterpret_cast<zav::EncodingService*>(0x99);
  host.encoding_record.service = service;
  host.debug_setting = "sem";
  EXPECT_EQ(init()->trace_semantics, 1);
  EXPECT_EQ(host.upcase_calls, 1);
}

TEST_F(ParseStateTest, FailedAllocationEndsTheStep) {
  // The first allocation is the ParseState itself. It comes before the start-up calls, so a
  // failure leaves no record registered, the host's condition cleared and host.calls empty.
  host.fail_allocation(1);
  try {
    init();
    FAIL() << "the step goes on without its parse state";
  } catch (const StepEnded& e) {
    EXPECT_EQ(e.code, 1016);
  }
  EXPECT_EQ(host.statement_record.parse_state, nullptr);
  EXPECT_EQ(host.condition, 0);
  EXPECT_TRUE(host.calls.empty());
}

// The descriptor is the template (header words, costs, zero elsewhere) with
// the fifteen table pointers; the block comes uncleared from the host, so
// every byte must be written.
TEST_F(ParseStateTest, DescriptorIsTheTemplateWithTheTables) {
  // Built without init(), so the descriptor is the host's only block: entry 0 below, and no live
  // block once it is freed.
  zav::GrammarDescriptor* g = build_grammar_descriptor();
  ASSERT_EQ(host.allocations.size(), 1u);
  EXPECT_EQ(host.allocations[0].size, 328u);
  EXPECT_EQ(host.allocations[0].flags, 0x2004u);
  namespace t = zav::grammar_tables;
  const void* expected[15] = {t::rhs_words,     t::production_offsets, t::production_lhs,   t::parse_table,
                              t::row_bases,     t::action_codes,       t::action_arg_offsets, t::action_args,
                              t::token_texts,   t::token_text_offsets, t::token_numbers,    t::delete_costs,
                              t::insert_costs,  t::cheapest_string_offsets, t::cheapest_strings};
  // Reads the pointer fields as one array, so expected must keep the descriptor's field order.
  // Fifteen 8-byte pointers from 0x08 end at 0x80, where the next checked word starts.
  const void* const* pointers = reinterpret_cast<const void* const*>(reinterpret_cast<const uint8_t*>(g) + 0x08);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(pointers[i], expected[i]) << "table " << i + 1;

  // Every other byte as the template gives it: the header words, the costs,
  // the token class count, and zero.
  const auto* bytes = reinterpret_cast<const uint8_t*>(g);
  // memcpy reads a 16-bit word at any byte offset without breaking alignment or aliasing rules.
  auto word = [&](int offset) { int16_t w; std::memcpy(&w, bytes + offset, 2); return w; };
  EXPECT_EQ(word(0x00), 1);
  EXPECT_EQ(word(0x02), 122);
  EXPECT_EQ(word(0x04), 121);
  EXPECT_EQ(word(0x06), 890);
  EXPECT_EQ(word(0x80), 127);
  EXPECT_EQ(word(0x82), 63);
  EXPECT_EQ(word(0x84), 110);
  EXPECT_EQ(word(0xc0), 19);
  // Starts after the word at 0x84 and skips the two bytes of the word at 0xc0, both checked above.
  // With the header and the pointers, this covers all 328 bytes, so a byte left unwritten can show
  // up.
  for (int i = 0x86; i < 328; ++i) {
    if (i == 0xc0 || i == 0xc1) continue;
    EXPECT_EQ(bytes[i], 0) << "byte " << i;
  }
  EXPECT_EQ(host.parser_debug_calls, 0);
  free_grammar_descriptor(g);
  EXPECT_EQ(host.live_blocks(), 0u);
}

// The image record carries the same template the descriptor is copied from.
TEST_F(ParseStateTest, ImageRecordCarriesTheTemplate) {
  const auto& record = zav::image_information_record;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record) + 0xa0;
  EXPECT_EQ(std::memcmp(bytes, &zav::kGrammarTemplate, 328), 0);
  EXPECT_EQ(record.grammar_template.table_size, 890);
  // The template holds null here; the table pointers are filled in only in the allocated copy, and
  // the parser handle only when the parser is run.
  EXPECT_EQ(record.grammar_template.rhs_words, nullptr);
  EXPECT_EQ(record.grammar_template.parser_handle, nullptr);
}

TEST_F(ParseStateTest, DescriptorAllocationFailureEndsTheStep) {
  host.fail_allocation(1);
  try {
    build_grammar_descriptor();
    FAIL() << "the step goes on without its grammar";
  } catch (const StepEnded& e) {
    EXPECT_EQ(e.code, 1016);
  }
  // Running out of memory is not logged, unlike the binding failure tested further down.
  EXPECT_TRUE(host.messages.empty());
}

// Adds what a parser run needs: the registered parse state first, then a descriptor, which
// TearDown returns to the host.
class StatementParserTest : public ParseStateTest {
 protected:
  void SetUp() override {
    state = init();
    g = build_grammar_descriptor();
  }
  void TearDown() override { free_grammar_descriptor(g); }
  zav::ParseState* state = nullptr;
  zav::GrammarDescriptor* g = nullptr;
};

TEST_F(StatementParserTest, BindsTheDefaultCallBacksCreatesTheHandleAndRuns) {
  int argument = 0;
  run_statement_parser(g, &argument);
  ASSERT_EQ(host.bindings.size(), 2u);
  EXPECT_EQ(host.bindings[0].function, reinterpret_cast<void*>(&host_parser_callback_a));
  EXPECT_EQ(host.bindings[1].function, reinterpret_cast<void*>(&host_parser_callback_b));
  for (const auto& b : host.bindings) {
    EXPECT_EQ(b.context_handle, fake_host::kStepContextHandle);
    EXPECT_EQ(b.module, module_handle);
  }
  EXPECT_EQ(g->parser_callback_a, fake_host::kBoundHandle);
  EXPECT_EQ(g->parser_callback_b, fake_host::kBoundHandle);
  EXPECT_EQ(g->parser_handle, fake_host::kParserHandle);
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0].grammar, g);
  EXPECT_EQ(host.runs[0].parse_state, state);
  EXPECT_EQ(host.runs[0].argument, &argument);
  EXPECT_EQ(host.runs[0].trace_level, 0);

  // A second run binds nothing again and keeps the handle.
  run_statement_parser(g, nullptr);
  EXPECT_EQ(host.bindings.size(), 2u);
  EXPECT_EQ(host.parser_handles_created, 1);
  EXPECT_EQ(host.runs.size(), 2u);
}

TEST_F(StatementParserTest, TraceLevelIsTwiceSyntaxPlusSemantics) {
  // Each row is trace_syntax, trace_semantics and the expected level, for example 2*1 + 0 = 2. The
  // flags change between runs on one descriptor, so the level must be worked out at each run.
  const int levels[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}};
  for (const auto& l : levels) {
    state->trace_syntax = static_cast<uint8_t>(l[0]);
    state->trace_semantics = static_cast<uint8_t>(l[1]);
    run_statement_parser(g, nullptr);
    EXPECT_EQ(host.runs.back().trace_level, l[2]);
  }
}

TEST_F(StatementParserTest, BindingContextFollowsOverrideAndCurrentContext) {
  // With no override set, the step context's current_context supplies the handle, ahead of the
  // step context's own.
  host.step_context.current_context = &host.other_context;
  run_statement_parser(g, nullptr);
  EXPECT_EQ(host.bindings.at(0).context_handle, fake_host::kOtherContextHandle);

  zav::StepContext* override_context = &host.step_context;
  // The override wins over current_context, which still points to other_context. The override's
  // own handle is used; its current_context is not followed.
  host.root.context_override = &override_context;
  // Called directly because another run would bind nothing: g already holds its call-backs.
  // Passing function b shows that the argument is bound, not the default.
  bind_parser_callback_a(g, reinterpret_cast<void*>(&host_parser_callback_b));
  EXPECT_EQ(host.bindings.back().context_handle, fake_host::kStepContextHandle);
  EXPECT_EQ(host.bindings.back().function, reinterpret_cast<void*>(&host_parser_callback_b));

  set_parser_handle(g, reinterpret_cast<void*>(0x42));
  EXPECT_EQ(g->parser_handle, reinterpret_cast<void*>(0x42));
}

TEST_F(StatementParserTest, BindingFailureLogsAndEndsTheStep) {
  // A nonzero result makes the binding fail. The first failure ends the step, hence a single
  // message and no parser run.
  host.bind_result = 5;
  try {
    run_statement_parser(g, nullptr);
    FAIL() << "the step goes on without its call-backs";
  } catch (const StepEnded& e) {
    EXPECT_EQ(e.code, 1012);
  }
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].catalog, zav::CATALOG_HOST);
  EXPECT_EQ(host.messages[0].number, 54);
  EXPECT_TRUE(host.runs.empty());
}

// The readers of the parsed statements: flags by the bit rule, slots, and
// the ORDER= code in force.
TEST(ParsedStatementsReaders, FlagsSlotsAndOrder) {
  zav::ParsedStatements parsed{};
  zav::ValueSlot slots[zav::kSlotCount]{};
  parsed.value_slots = slots;
  // Flag n is bit n % 8 of byte n / 8, counted from the high end: 13 gives byte 1 and 0x80 >> 5 =
  // 0x04; 43 gives byte 5 and 0x80 >> 3 = 0x10.
  parsed.option_flags[1] = 0x04;  // flag 13
  parsed.option_flags[5] = 0x10;  // flag 43
  EXPECT_TRUE(parsed_flag(parsed, zav::OPT_TOST));
  EXPECT_TRUE(parsed_flag(parsed, zav::OPT_XDEVTESTX));
  EXPECT_FALSE(parsed_flag(parsed, zav::OPT_IGNOREPERIOD));
  zav::set_option_flag(parsed, zav::OPT_CI_EQUAL);
  // Compares the whole byte, so setting the flag must leave its neighbours alone; 0x40 is 0x80 >>
  // 1, flag 1.
  EXPECT_EQ(parsed.option_flags[0], 0x40);

  EXPECT_EQ(parsed_order_code(parsed), zav::ORDER_MIXED);  // not given
  // The list holds the order codes negated, and the reader returns the last one with its sign
  // turned back.
  int32_t order[2] = {-zav::ORDER_FREQ, -zav::ORDER_DATA};
  slots[zav::SLOT_ORDER] = zav::ValueSlot{};
  slots[zav::SLOT_ORDER].given = 1;
  slots[zav::SLOT_ORDER].item_count = 2;
  slots[zav::SLOT_ORDER].item_list = order;
  EXPECT_EQ(parsed_order_code(parsed), zav::ORDER_DATA);  // the later wins

  slots[zav::SLOT_SIDES].given = 1;
  slots[zav::SLOT_SIDES].numeric_value = 1.0;
  EXPECT_TRUE(slot_given(parsed, zav::SLOT_SIDES));
  EXPECT_EQ(slot_number(parsed, zav::SLOT_SIDES), 1.0);
  // Slots left zeroed read as absent: not given, no items, and a null data set.
  EXPECT_FALSE(slot_given(parsed, zav::SLOT_H0));
  EXPECT_EQ(slot_item_count(parsed, zav::SLOT_VAR), 0);
  EXPECT_EQ(slot_dataset(parsed), nullptr);
}

}  // namespace
