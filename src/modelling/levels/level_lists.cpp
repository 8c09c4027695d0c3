// Level lists, ordering and ranges (see level_lists.h).
//
// ORDER letters: D first appearance; F frequency, largest first; I raw
// value; M formatted text; X, Y, Z frequency with the text, the first
// appearance or the raw value breaking ties. DESCENDING reverses the primary
// key (and the tie-break). One record per level, in formatted-text order, is
// sorted by the typed keys of the record sort; tied levels stand in the
// order that sort leaves.
#include "modelling/levels/level_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "host/module_entry.h"
#include "modelling/levels/levelize_blocks.h"
#include "modelling/numeric/sorts.h"
#include "modelling/numeric/vector_kernels.h"

namespace zav {

namespace {

void* model_alloc(HostAllocator* a, std::int64_t size) {
  if (size <= 0) return nullptr;
  return a->allocate(a, static_cast<std::uint64_t>(size), ALLOC_MODEL_CLEAR, 0);
}

bool is_known_order(char c) { return c != '\0' && std::strchr("DFIMXYZ", c) != nullptr; }

// A level's frequency in an int32 sort key: counts beyond the int32 range
// sort as the largest.
std::int32_t frequency_key(std::int64_t f) { return f > 2147483647 ? 2147483647 : static_cast<std::int32_t>(f); }

// Writes the sort record of one level (table of the ORDER letters): its
// first appearance, frequency, raw value or text, zero-filled to the stride.
void fill_record(std::uint8_t* record, std::int32_t stride, char order, const ClassVarSpec& cls, const LevelNode* node) {
  std::memset(record, 0, static_cast<std::size_t>(stride));
  const bool numeric = cls.variable->type == VARIABLE_NUMERIC;
  const auto raw_length = static_cast<std::size_t>(cls.variable->length);
  const std::int32_t frequency = frequency_key(node->frequency);
  switch (order) {
    case 'D': std::memcpy(record, &node->first_appearance, 4); break;
    case 'F': std::memcpy(record, &frequency, 4); break;
    case 'I':
      if (numeric) {
        std::memcpy(record, &node->raw.number, 8);
      } else {
        std::memcpy(record, node->raw.text, raw_length);
      }
      break;
    case 'M': std::memcpy(record, node->text, static_cast<std::size_t>(cls.format_width)); break;
    default:
      std::memcpy(record, &frequency, 4);
      if (order == 'X') std::memcpy(record + 4, node->text, static_cast<std::size_t>(cls.format_width));
      if (order == 'Y') std::memcpy(record + 4, &node->first_appearance, 4);
      if (order == 'Z') {
        if (numeric) {
          std::memcpy(record + 4, &node->raw.number, 8);
        } else {
          std::memcpy(record + 4, node->raw.text, raw_length);
        }
      }
      break;
  }
}

std::int32_t round8(std::int32_t n) { return (n + 7) / 8 * 8; }

// The coding rows of the orthogonal and polynomial parameterizations: the
// raw coding (reference r = reference_level) with each column centred,
// orthonormalised and scaled by sqrt(n).
void build_coding_matrix(HostAllocator* allocator, ClassVarSpec& cls) {
  cls.coding_matrix = nullptr;
  const std::int32_t n = cls.level_count, p = n - 1, r = cls.reference_level;
  const std::int32_t code = cls.param;
  if (n < 2 || code == PARAM_EFFECT || code == PARAM_REFERENCE || code == PARAM_POLYNOMIAL || code == PARAM_GLM ||
      code == PARAM_SIGNED_CUMULATIVE)
    return;
  auto* m = static_cast<double*>(allocator->allocate(allocator, 8 * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(p),
                                                     ALLOC_MODEL_CLEAR, 0));
  auto at = [&](std::int32_t v, std::int32_t k) -> double& { return m[static_cast<std::int64_t>(v) * p + k]; };
  for (std::int32_t v = 0; v < n; ++v)
    for (std::int32_t k = 0; k < p; ++k) at(v, k) = 0;
  const double half = (n - 1) / 2.0;
  const double c = std::sqrt(1.5 * n / (static_cast<double>(n) * n - 1));
  for (std::int32_t v = 0; v < n; ++v) {
    switch (code) {
      case PARAM_ORTH_EFFECT:
      case PARAM_ORTH_REFERENCE:
        if (v < r) at(v, v) = 1;
        if (v > r) at(v, v - 1) = 1;
        if (v == r && code == PARAM_ORTH_EFFECT)
          for (std::int32_t k = 0; k < p; ++k) at(v, k) = -1;
        break;
      case PARAM_ORTH_POLYNOMIAL: {
        const double x = cls.variable->type == VARIABLE_NUMERIC ? cls.raw_values[v].value.number
                         : 2 * v == n - 1                        ? 0
                                                                 : (v - half) / half;
        double power = x;
        for (std::int32_t k = 0; k < p; ++k, power *= x) at(v, k) = x == 0 ? 0 : power;
        break;
      }
      case PARAM_ORTH_CUMULATIVE:
        for (std::int32_t k = 0; k < v; ++k) at(v, k) = 1;
        break;
      case PARAM_ORTH_SIGNED_CUMULATIVE:
        for (std::int32_t k = 0; k < p; ++k) at(v, k) = k < v ? c : -c;
        break;
      default:
        break;  // the rows stay zero
    }
  }
  for (std::int32_t k = 0; k < p; ++k) {
    double mean = 0;
    for (std::int32_t v = 0; v < n; ++v) mean += at(v, k);
    mean /= n;
    for (std::int32_t v = 0; v < n; ++v) at(v, k) -= mean;
  }
  HostAllocator* work = host_root->work_allocator;
  const auto cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(p);
  auto* q = static_cast<double*>(work->allocate(work, 8 * cells, ALLOC_MODEL_SCRATCH, 0));
  auto* tri = static_cast<double*>(work->allocate(work, 8 * static_cast<std::uint64_t>(p) * static_cast<std::uint64_t>(n) / 2 + 8,
                                                  ALLOC_MODEL_SCRATCH, 0));
  orthonormalize_columns(n, p, m, q, tri);
  const double root_n = std::sqrt(static_cast<double>(n));
  for (std::uint64_t i = 0; i < cells; ++i) m[i] = q[i] * root_n;
  work->free(work, q, -1, 4);
  work->free(work, tri, -1, 4);
  cls.coding_matrix = m;
}

}  // namespace

bool is_reference_level_text(const ClassVarSpec& cls, const char* level_text) {
  const std::size_t w = cls.format_width > 0 ? static_cast<std::size_t>(cls.format_width) : 0;
  const std::size_t given = cls.reference_text ? std::strlen(cls.reference_text) : 0;
  // The whole reference text, however long: one longer than the level width
  // names no level.
  std::vector<char> want(std::max(given, w), ' ');
  if (given > 0) std::memcpy(want.data(), cls.reference_text, given);
  const auto want_width = static_cast<std::int32_t>(want.size());
  if (!cls.keep_leading_blanks && want_width > 0) left_justify_field(want.data(), want_width);
  const std::int32_t want_length = want_width > 0 ? get_trimmed_length(want.data(), want_width) : 0;
  std::vector<char> text(w, ' ');
  if (w > 0) std::memcpy(text.data(), level_text, w);
  if (!cls.keep_leading_blanks && w > 0) left_justify_field(text.data(), cls.format_width);
  const std::int32_t length = w > 0 ? get_trimmed_length(text.data(), cls.format_width) : 0;
  return length == want_length && std::memcmp(text.data(), want.data(), static_cast<std::size_t>(length)) == 0;
}

namespace {

// Bytes of a level's first appearance or frequency key (an int32) and of a
// numeric raw value (a double).
constexpr std::int32_t kCountKeyBytes = 4;
constexpr std::int32_t kNumberKeyBytes = 8;

// An unknown ORDER letter becomes the model's default; a reference level
// that is no level and no marker becomes the last, and DESCENDING is 0 or 1.
void settle_order_options(const ModelSpec* spec, ClassVarSpec& cls) {
  const std::int32_t n = cls.level_count;
  if (!is_known_order(cls.order)) cls.order = spec->default_order;
  if (cls.reference_level != REFERENCE_FIRST && cls.reference_level != REFERENCE_LAST &&
      cls.reference_level != REFERENCE_TEXT && (cls.reference_level < 0 || cls.reference_level >= n))
    cls.reference_level = REFERENCE_LAST;
  if (cls.descending != 0 && cls.descending != 1) cls.descending = 0;
}

// The sort of the level records by an ORDER letter (table at the head of
// the file): the typed keys of the record sort, the first and the
// tie-break, the bytes the keys span and the bytes a record holds.
struct LevelSortKeys {
  const char* primary;
  const char* tie;
  std::int32_t key_length;
  std::int32_t payload;
};

LevelSortKeys level_sort_keys(char order, bool down, const ClassVarSpec& cls) {
  const bool numeric = cls.variable->type == VARIABLE_NUMERIC;
  const char* raw_key = numeric ? (down ? "-D" : "D") : (down ? "-S" : "S");
  const std::int32_t raw = numeric ? kNumberKeyBytes : cls.variable->length;
  LevelSortKeys keys{down ? "-L" : "L", nullptr, kCountKeyBytes, kCountKeyBytes};
  switch (order) {
    case 'D': break;
    case 'F': keys.primary = down ? "L" : "-L"; break;
    case 'I':
      keys.primary = raw_key;
      keys.payload = keys.key_length = raw;
      break;
    case 'M':
      keys.primary = "-S";
      keys.payload = keys.key_length = cls.format_width;
      break;
    default:
      // The frequency, largest first, then the tie-break after it.
      keys.primary = down ? "X" : "-X";
      if (order == 'X') {
        keys.tie = down ? "-S" : "S";
        keys.key_length = kCountKeyBytes + cls.format_width;
      } else if (order == 'Y') {
        keys.tie = down ? "-L" : "L";
        keys.key_length = kCountKeyBytes + kCountKeyBytes;
      } else {
        keys.tie = raw_key;
        keys.key_length = kCountKeyBytes + raw;
      }
      keys.payload = round8(keys.key_length);
      break;
  }
  return keys;
}

// The levels' order as indices into the tree (formatted-text) order: one
// record a level, sorted by the keys of the ORDER letter.
void sort_level_index(const ClassVarSpec& cls, LevelNode** nodes, char order, bool down, std::int32_t* index) {
  const std::int32_t n = cls.level_count;
  const LevelSortKeys keys = level_sort_keys(order, down, cls);
  const std::int32_t stride = round8(keys.payload);
  HostAllocator* work = host_root->work_allocator;
  auto* records = static_cast<std::uint8_t*>(
      work->allocate(work, static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(n > 0 ? n : 1), ALLOC_MODEL_SCRATCH, 0));
  for (std::int32_t k = 0; k < n; ++k) fill_record(records + static_cast<std::int64_t>(k) * stride, stride, order, cls, nodes[k]);
  sort_records_by_keys(records, n, index, keys.primary, keys.tie, keys.key_length, stride);
  work->free(work, records, -1, 4);
}

// The texts and raw values put in the sorted order.
void reorder_level_lists(ClassVarSpec& cls, const std::vector<std::int32_t>& index) {
  const std::int32_t n = cls.level_count;
  std::vector<char*> texts(cls.level_texts, cls.level_texts + n);
  std::vector<LevelRawValue> raws(cls.raw_values, cls.raw_values + n);
  for (std::int32_t k = 0; k < n; ++k) {
    cls.level_texts[k] = texts[static_cast<std::size_t>(index[static_cast<std::size_t>(k)])];
    cls.raw_values[k] = raws[static_cast<std::size_t>(index[static_cast<std::size_t>(k)])];
  }
}

// The reference level's index in the ordered list: the first, the last, or
// the level of the given text (none ends the step with an option error).
void resolve_reference_level(ClassVarSpec& cls) {
  const std::int32_t n = cls.level_count;
  if (cls.reference_level == REFERENCE_FIRST) {
    cls.reference_level = 0;
  } else if (cls.reference_level == REFERENCE_LAST) {
    cls.reference_level = n - 1;
  } else if (cls.reference_level == REFERENCE_TEXT) {
    std::int32_t found = -1;
    for (std::int32_t k = 0; k < n && found < 0; ++k)
      if (is_reference_level_text(cls, cls.level_texts[k])) found = k;
    if (found < 0) {
      log_message(msg::REFERENCE_NOT_A_LEVEL, static_cast<std::int32_t>(cls.variable->name_length),
                  cls.variable->name);
      host_end_step(RC_OPTION_ERROR, 0);
    }
    cls.reference_level = found;
  }
}

}  // namespace

void order_class_levels(HostAllocator* allocator, LevelNode** nodes, ModelSpec* spec, std::int32_t i) {
  ClassVarSpec& cls = spec->class_vars[i];
  const std::int32_t n = cls.level_count;
  settle_order_options(spec, cls);
  // The tree holds the levels in formatted-text order already; a numeric
  // variable without a format sorts by its raw values, and says where
  // that order differs from the text order.
  char order = cls.order;
  const bool was_m = order == 'M' && cls.variable->type == VARIABLE_NUMERIC && cls.variable->format_handle == 0;
  if (was_m) order = 'I';
  const bool down = cls.descending == 1;

  std::vector<std::int32_t> index(static_cast<std::size_t>(n));
  std::iota(index.begin(), index.end(), 0);
  if (order != 'M' || down) {
    sort_level_index(cls, nodes, order, down, index.data());
    if (was_m && !down && !(spec->flags & SPEC_NO_ORDER_CHECK) && cls.value_order_differs == 0) {
      for (std::int32_t k = 0; k < n; ++k)
        if (index[static_cast<std::size_t>(k)] != k) cls.value_order_differs = 1;
    }
  }
  reorder_level_lists(cls, index);
  resolve_reference_level(cls);
  build_coding_matrix(allocator, cls);
}

std::int32_t build_class_levels(HostAllocator* allocator, ZlevContext* context, ModelSpec* spec, std::int32_t i,
                                char*** level_texts) {
  ClassVarSpec& cls = spec->class_vars[i];
  host_tree_prepare(&context->level_trees[i]);
  const std::int32_t n = context->level_counts[i];
  cls.level_count = n;
  const auto w = static_cast<std::size_t>(cls.format_width);
  *level_texts = static_cast<char**>(model_alloc(allocator, 8 * n));
  cls.level_texts = *level_texts;
  cls.sorted_texts = static_cast<char**>(model_alloc(allocator, 8 * n));
  cls.sorted_index = static_cast<std::int32_t*>(model_alloc(allocator, 4 * n));
  cls.raw_values = static_cast<LevelRawValue*>(model_alloc(allocator, 16 * n));
  std::vector<LevelNode*> nodes;
  nodes.reserve(static_cast<std::size_t>(n));
  std::int32_t k = 0;
  for (auto* node = static_cast<LevelNode*>(context->level_trees[i]); node && k < n; node = node->left, ++k) {
    nodes.push_back(node);
    char* text = static_cast<char*>(model_alloc(allocator, cls.format_width));
    std::memcpy(text, node->text, w);
    if (!cls.keep_leading_blanks) left_justify_field(text, cls.format_width);
    cls.level_texts[k] = text;
    if (cls.variable->type == VARIABLE_NUMERIC) {
      cls.raw_values[k].value.number = node->raw.number;
    } else {
      char* raw = static_cast<char*>(model_alloc(allocator, node->raw_length));
      std::memcpy(raw, node->raw.text, static_cast<std::size_t>(node->raw_length));
      cls.raw_values[k].value.text = raw;
      cls.raw_values[k].length = node->raw_length;
    }
  }
  order_class_levels(allocator, nodes.data(), spec, i);
  // After a threaded pass that kept worker 0's raw-value trees, each raw
  // value learns its level (the combination pass maps through them).
  map_raw_values_to_levels(context->levelize_pool, spec, i);
  // The lookup copy: texts sorted bytewise with their level indices.
  for (std::int32_t s2 = 0; s2 < n; ++s2) cls.sorted_texts[s2] = cls.level_texts[s2];
  sort_key_pointers(const_cast<const void**>(reinterpret_cast<void**>(cls.sorted_texts)), cls.sorted_index, n,
                    cls.format_width);
  *level_texts = cls.level_texts;
  return n;
}

std::int32_t compute_level_interval_center(ZlevContext* context, ModelSpec* spec, std::int32_t j) {
  ContVarSpec& v = spec->cont_vars[j];
  const double lo = context->cont_min[j], hi = context->cont_max[j];
  if (lo == 1.7976931348623157e308) return RANGE_NONE;
  v.centre = (hi + lo) * 0.5;
  v.scale = (hi - lo) * 0.5;
  return v.scale == 0 ? RANGE_CONSTANT : RANGE_VARYING;
}

std::int32_t find_class_level(const ClassVarSpec& cls, char* text) {
  if (!cls.keep_leading_blanks) left_justify_field(text, cls.format_width);
  const auto w = static_cast<std::size_t>(cls.format_width);
  std::int32_t lo = 0, hi = cls.level_count - 1;
  if (hi >= 6) {
    while (hi - lo > 5) {
      const std::int32_t mid = (lo + hi) / 2;
      const int c = std::memcmp(text, cls.sorted_texts[mid], w);
      if (c == 0) return cls.sorted_index[mid];
      if (c < 0) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
  }
  for (std::int32_t k = lo; k <= hi; ++k)
    if (std::memcmp(text, cls.sorted_texts[k], w) == 0) return cls.sorted_index[k];
  return -1;
}

}  // namespace zav
