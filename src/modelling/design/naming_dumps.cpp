// Developer listings of the naming records in the log: every field of each
// CLASS record and its level nodes, and each design column's effect record
// with the variables and levels it is made of. Nothing in the library calls
// them; a developer does, from a debugger or a test, to see how a name came
// about.
#include <cstdint>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "modelling/design/naming_records.h"

namespace zav {

namespace {

// A rule of 51 '-' on a line of its own.
void rule() {
  // The same control call with -1 before the line and 0 after it brackets every rule, so the
  // setting made here does not carry over to the text that follows.
  host_log_line_control(0, -1);
  host_log_put_repeated(0, "-", 1, 51, 0);
  host_log_end_line(0);
  host_log_line_control(0, 0);
}

// Counts up to the NUL, so it suits only the literals of this listing; record names go to
// host_log_put_text with kNameWidth instead. The line stays open until host_log_end_line.
void put(const char* text) {
  std::int32_t n = 0;
  while (text[n]) ++n;
  host_log_put_text(0, text, n, 0);
}

}  // namespace

// A count of zero or less prints nothing. The records are only read.
void dump_class_vars(const ClassVarInfo* records, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const ClassVarInfo& r = records[i];
    rule();
    host_log_printf("name     = %*s.", kNameWidth, r.name);
    // An empty reflev, one whose first byte is NUL, passes -1 in place of the name width; sepnv
    // below does the same when its pointer is null.
    host_log_printf("reflev   = %*s.", r.reflev[0] != 0 ? kNameWidth : -1, r.reflev);
    host_log_printf("label    = %*s.", get_trimmed_length(r.label, kLabelWidth), r.label);
    host_log_printf("nfl      = %d.", r.nfl);
    host_log_printf("nflen    = %d.", r.nflen);
    host_log_printf("cprefix  = %d.", r.cprefix);
    host_log_printf("lprefix  = %d.", r.lprefix);
    host_log_printf("sepnv    = %*s.", r.sepnv ? r.sepnv_length : -1, r.sepnv);
    host_log_printf("order    = %c.", r.order);
    host_log_printf("varnum   = %d.", r.varnum);
    host_log_printf("nclasses = %d.", r.nclasses);
    host_log_printf("classnum = %d.", r.classnum);
    host_log_printf("index    = %d.", r.index);
    host_log_printf("numeric  = %d.", r.numeric);
    host_log_printf("reflevfound= %d.", r.reflevfound);
    host_log_printf("firstinfun= %d.", r.firstinfun);
    host_log_printf("orthcoding= %d.", r.orthcoding);
    // Follows the next links until null, so the list must be properly terminated; a record without
    // levels goes straight to the closing rule.
    for (const ClassLevelInfo* level = r.levels; level; level = level->next) {
      rule();
      host_log_printf("  class    = %*s.", kNameWidth, level->class_text);
      host_log_printf("  label    = %*s.", get_trimmed_length(level->label, kLabelWidth), level->label);
      host_log_printf("  freq     = %g.", level->freq);
      host_log_printf("   addflag = %d.", level->addflag);
      host_log_printf("  next     = %p.", static_cast<const void*>(level->next));
    }
    rule();
  }
}

// An effect gives up to two member lines, CLASS and QUANT, and then its sepint line, which is
// printed even when both counts are zero.
void dump_effects(const EffectInfo* records, std::int32_t count) {
  if (count > 1) {
    rule();
    host_log_printf("Name (func num,effect num,nways) -> vars -> levels");
    rule();
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const EffectInfo& r = records[i];
    // Starts a member line and leaves it open for the caller to finish. The third number is n, the
    // count of the kind being listed: an effect with two class members and one quantitative member
    // shows 2 on its CLASS line and 1 on its QUANT line.
    const auto head = [&](const char* kind, std::int32_t n) {
      put(kind);
      host_log_put_text(0, r.name, kNameWidth, 0);
      put(" (");
      host_log_put_integer(0, r.function_number, -5, 0);
      put(",");
      host_log_put_integer(0, r.effect_number, -5, 0);
      put(",");
      host_log_put_integer(0, n, -5, 0);
      put(") ->");
    };
    if (r.nways > 0) {
      head("CLASS: ", r.nways);
      for (std::int32_t k = 0; k < r.nways; ++k) {
        put(" ");
        // A null level or owner writes a zero-length text after the blank.
        host_log_put_text(0, r.levels[k] && r.levels[k]->owner ? r.levels[k]->owner->name : "", r.levels[k] && r.levels[k]->owner ? kNameWidth : 0, 0);
      }
      put(" ->");
      // Second walk in the same order, so the k-th level belongs to the k-th variable before the
      // arrow.
      for (std::int32_t k = 0; k < r.nways; ++k) {
        put(" ");
        host_log_put_text(0, r.levels[k] ? r.levels[k]->class_text : "", r.levels[k] ? kNameWidth : 0, 0);
      }
      host_log_end_line(0);
    }
    if (r.quantitative_count > 0) {
      head("QUANT: ", r.quantitative_count);
      for (std::int32_t k = 0; k < r.quantitative_count; ++k) {
        put(" ");
        host_log_put_text(0, r.quantitative[k] ? r.quantitative[k]->name : "", r.quantitative[k] ? kNameWidth : 0, 0);
      }
      host_log_end_line(0);
    }
    host_log_printf("sepint   = %*s.", r.sepint ? r.sepint_length : -1, r.sepint);
  }
  host_log_line_control(0, 0);
  if (count > 1) rule();
}

}  // namespace zav
