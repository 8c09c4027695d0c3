// build_grammar_descriptor and free_grammar_descriptor: the descriptor is a
// copy of the image record's template with the pointers to the generated
// tables of src/procedure/grammar/borva.grammar (see grammar_descriptor.h).
#include "procedure/grammar_descriptor.h"

#include <cstring>

#include "grammar_tables.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "procedure/parse_memory.h"

namespace zav {

namespace generated_tables = zav::grammar_tables;

// The template's header words describe the generated tables; a grammar
// change that alters a count must change the template with it.
static_assert(generated_tables::kTerminals == zav::kTerminalCount);
static_assert(generated_tables::kNonterminals == zav::kNonterminalCount);
static_assert(generated_tables::kProductions == zav::kProductionCount);
static_assert(generated_tables::kActionMarkers == zav::kActionMarkerCount);
// The checks on "used" lengths and on "space" sizes are separate, so a table that gains entries
// within its reserved space still stops the build here until the matching constant is updated.
static_assert(generated_tables::k_parse_table_used == zav::kParseTableSize);
static_assert(generated_tables::k_cheapest_strings_used == zav::kCheapestStringsLength);
static_assert(generated_tables::k_token_texts_used == zav::kTokenTextsLength);
static_assert(generated_tables::k_rhs_words_space == zav::kRhsWordsSpace);
// This table and the next are held to one shared size, so neither can be resized alone. The same
// holds for the two tables checked against kNonterminalTableSpace, the two against
// kActionTableSpace and the three against kTerminalTableSpace.
static_assert(generated_tables::k_production_offsets_space == zav::kProductionTableSpace);
static_assert(generated_tables::k_production_lhs_space == zav::kProductionTableSpace);
static_assert(generated_tables::k_parse_table_space == zav::kParseTableSpace);
static_assert(generated_tables::k_row_bases_space == zav::kNonterminalTableSpace);
static_assert(generated_tables::k_action_codes_space == zav::kActionTableSpace);
static_assert(generated_tables::k_action_arg_offsets_space == zav::kActionTableSpace);
static_assert(generated_tables::k_action_args_space == zav::kActionArgsSpace);
static_assert(generated_tables::k_token_texts_space == zav::kTokenTextsSpace);
static_assert(generated_tables::k_token_text_offsets_space == zav::kTerminalTableSpace);
static_assert(generated_tables::k_token_numbers_space == zav::kTerminalTableSpace);
static_assert(generated_tables::k_delete_costs_space == zav::kTerminalTableSpace);
static_assert(generated_tables::k_insert_costs_space == zav::kInsertCostsSpace);
static_assert(generated_tables::k_cheapest_string_offsets_space == zav::kNonterminalTableSpace);
static_assert(generated_tables::k_cheapest_strings_space == zav::kCheapestStringsSpace);

GrammarDescriptor* build_grammar_descriptor() {
  // Allocation and filling are left to the try variant, so both entry points yield the same
  // descriptor and differ only in how they handle a null result.
  GrammarDescriptor* grammar = try_build_grammar_descriptor();
  // No procedure state is at hand here: a failed allocation ends the step directly.
  if (grammar == nullptr) host_end_step(zav::RC_OUT_OF_MEMORY, 0);
  return grammar;
}

GrammarDescriptor* try_build_grammar_descriptor() {
  auto* grammar =
      static_cast<GrammarDescriptor*>(zav::allocate_root_block(sizeof(GrammarDescriptor), zav::kGrammarDescriptorAllocFlags));
  // This test has to come before the copy, which would otherwise write through a null pointer.
  // Nothing else has been acquired yet, so the early return leaves nothing to release.
  if (zav::allocation_pending_failure(grammar)) return nullptr;

  // The copy covers the whole structure, so the block needs no clearing first, but it must precede
  // the pointer assignments or it would overwrite them. The call-back and handle fields also start
  // with the template's values, and run_statement_parser fills only those that are null.
  std::memcpy(static_cast<void*>(grammar), &zav::image_information_record.grammar_template, sizeof(GrammarDescriptor));
  // From here on the descriptor borrows the generated tables instead of copying them, so all
  // descriptors share the same table data.
  grammar->rhs_words = generated_tables::rhs_words;
  grammar->production_offsets = generated_tables::production_offsets;
  grammar->production_lhs = generated_tables::production_lhs;
  grammar->parse_table = generated_tables::parse_table;
  grammar->row_bases = generated_tables::row_bases;
  grammar->action_codes = generated_tables::action_codes;
  grammar->action_arg_offsets = generated_tables::action_arg_offsets;
  grammar->action_args = generated_tables::action_args;
  grammar->token_texts = generated_tables::token_texts;
  grammar->token_text_offsets = generated_tables::token_text_offsets;
  grammar->token_numbers = generated_tables::token_numbers;
  grammar->delete_costs = generated_tables::delete_costs;
  grammar->insert_costs = generated_tables::insert_costs;
  grammar->cheapest_string_offsets = generated_tables::cheapest_string_offsets;
  grammar->cheapest_strings = generated_tables::cheapest_strings;

  if (zav::is_parser_debug_enabled()) {
    // The argument is the address of the local pointer, valid only until this function returns.
    // The call comes after the assignments, so the descriptor it leads to is already complete.
    host_parser_debug(zav::kTokenClassCount, zav::kTerminalCount, zav::kTokenTextsLength, &grammar);
  }
  return grammar;
}

// Only the descriptor's own block is released, never the shared tables. The caller's pointer is
// passed by value and keeps its old address, so it must not be used or freed again.
void free_grammar_descriptor(GrammarDescriptor* grammar) { zav::free_root_block(grammar); }

}  // namespace zav
