// Sorted paging of the odds-ratio plot: the data object is opened as a data
// set, sorted by the odds ratio (within the group in group paging) into the
// utility data set "OUTSORTD", and each page is copied from it through an
// observation writer into the utility data set "OUTSORT2", which the page's
// graph draws from.
#include <cstring>

#include "fitgraphs/odds_ratio_emission.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "modelling/levels/data_access.h"
#include "zav/modelling_records.h"

namespace zav {

namespace {

// host_require_module: the host's copy module that the page copies use.
constexpr int32_t kRequireModuleCode = 0x70126;
constexpr char kCopyModule[] = "ZAVZCPY ";
constexpr int32_t kRequireModuleMode = 2;

DatasetHandle* open_data(const OddsRatioEmission& e) {
  ObjectItem items[2] = {zav::item_pointer(zav::TAG_REFERENCE, zav::ITEM_TEXT, *e.plot->data_reference),
                         zav::item_pointer(zav::TAG_DATASET, zav::ITEM_POINTER, nullptr)};
  if (zav::send_message(e.plot->output_object, nullptr, zav::MSG_OPEN_REFERENCE, 2, items) < 0) return nullptr;
  return static_cast<DatasetHandle*>(items[1].value.ptr);
}

void release_data(const OddsRatioEmission& e, DatasetHandle* data_set) {
  ObjectItem items[1] = {zav::item_pointer(zav::TAG_DATASET, zav::ITEM_POINTER, data_set)};
  zav::send_message(e.plot->output_object, nullptr, zav::MSG_RELEASE_DATASET, 1, items);
}

// A utility data set of that 8-character name, or null.
DatasetHandle* create_utility(const char (&name)[9]) {
  zav::UtilityDatasetBlock block{};
  block.name_length = 8;
  std::memcpy(block.name, name, 8);
  block.kind = 2;
  block.limit = -1;
  block.start = 0;
  DatasetHandle* data_set = nullptr;
  if (host_create_utility_dataset(&data_set, &block, nullptr, 0) != 0) return nullptr;
  return data_set;
}

// The number of the data set's variable named by a column field; false
// when there is none.
bool find_column(DatasetHandle* data_set, zav::TextHandle column, int32_t* number) {
  if (!column) return false;
  char name[256];
  const int32_t length = odds_ratio_column_name(column, name, sizeof name);
  return length > 0 && host_find_variable(data_set, name, length, number, 0) == 0;
}

// Sorts D into S: [group, -1, odds ratio] in group paging, [-1, odds
// ratio] in row paging, without the marker unless sort_mode asks for a
// descending sort. 0, or the sort's status for the log.
int32_t sort_rows(const OddsRatioEmission& e, DatasetHandle* d, DatasetHandle* s) {
  int32_t keys[3];
  int32_t count = 0;
  int32_t number = 0;
  if (e.pages.by_group && find_column(d, e.plot->group_column, &number)) keys[count++] = number;
  if (e.plot->sort_mode == ODDS_RATIO_SORT_DESCENDING) keys[count++] = zav::SORT_DESCENDING_NEXT;
  if (find_column(d, e.plot->or_column, &number)) keys[count++] = number;
  zav::SortControlBlock block{};
  block.record.input = d;
  block.record.output = s;
  block.record.key_count = count;
  block.record.keys = keys;
  block.record.dataset_flags[0] = 1;
  block.record.dataset_flags[1] = 1;
  if (host_sort_dataset(&block, 0) == 0) return 0;
  return block.record.sort_status != 0 ? block.record.sort_status : -1;
}

// Copies the current observation of the writer's source into the target:
// the writer's fast transfer when it offers one, then the target's write.
void copy_current_row(zav::ObservationWriter* writer, DatasetHandle* target) {
  if ((writer->flags & zav::READER_FAST_TRANSFER) && writer->source_record && writer->source_record->transfer) {
    writer->cleared_word = 0;
    writer->transfer_function = writer->source_record->transfer;
    writer->transfer_object->function(writer->transfer_object);
  } else {
    host_writer_transfer(writer, 0);
  }
  zav::DatasetRequest request{};
  request.dataset = target;
  const int32_t status = target->functions->write_next(&request);
  if (status != 0) host_read_status(&request, status, zav::STATUS_OPERATION_WRITE);
}

// Copies the rows of page k of S (the group k, or the rows of the current
// range) into P; the number of rows copied.
int64_t copy_page(const OddsRatioEmission& e, DatasetHandle* s, DatasetHandle* p, int64_t rows, int32_t group,
                  int32_t k) {
  int32_t count = 0;
  host_variable_count(s, &count);
  host_dataset_prepare(s);
  void* handle = nullptr;
  host_writer_create(p, count, 0, &handle);
  if (!handle) return 0;
  host_writer_bind(handle, s, 0, count, 0);
  host_writer_complete(handle);
  auto* writer = static_cast<zav::ObservationWriter*>(handle);
  int64_t copied = 0;
  for (int64_t i = 0; i < rows && read_dataset_inline(s); ++i) {
    bool take;
    if (e.pages.by_group) {
      double value = 0;
      host_get_numeric_value(s, group, &value);
      take = value == k;
    } else {
      take = i >= e.start && i < e.end;
    }
    if (!take) continue;
    copy_current_row(writer, p);
    ++copied;
  }
  host_writer_free(handle);
  host_dataset_set_mode(p, zav::DATASET_MODE_WRITTEN);
  return copied;
}

// Several pages from the sorted S; false when the whole-data graph has to
// stand in (S is closed either way).
bool emit_pages(OddsRatioEmission& e, DatasetHandle* s, int64_t rows) {
  open_odds_ratio_page_group(e);
  // Group pages take the rows whose group column (the descriptor's, which
  // the sort used too) holds the page's group number.
  int32_t group = 0;
  if (host_require_module(kRequireModuleCode, kCopyModule, kRequireModuleMode) < 0 ||
      (e.pages.by_group && !find_column(s, e.plot->group_column, &group))) {
    host_dataset_close(s, 0);
    return false;
  }
  for (int32_t p = 1; p <= e.pages.pages; ++p) {
    host_dataset_set_mode(s, zav::DATASET_MODE_READ);
    DatasetHandle* page = create_utility("OUTSORT2");
    if (!page) {
      host_dataset_close(s, 0);
      return false;
    }
    const int64_t copied = copy_page(e, s, page, rows, group, p - 1);
    // A group without rows gets no page: there is nothing to draw, and its
    // offsets would be half of no row.
    if (copied > 0) {
      set_graph_data_set(e.request, page);
      emit_odds_ratio_page(e, p, copied);
      set_graph_data_set(e.request, nullptr);
    }
    next_odds_ratio_range(e);
    host_dataset_close(page, 0);
  }
  close_own_graph_group(e.request);
  host_dataset_close(s, 0);
  return true;
}

}  // namespace

bool emit_sorted_odds_ratio_pages(OddsRatioEmission& e) {
  DatasetHandle* d = open_data(e);
  int64_t rows = 0;
  if (!d || host_dataset_attribute(d, zav::ATTRIBUTE_ROW_COUNT, &rows) != 0 || rows <= 0) {
    if (d) release_data(e, d);
    return false;
  }
  DatasetHandle* s = create_utility("OUTSORTD");
  if (!s) {
    release_data(e, d);
    return false;
  }
  const int32_t status = sort_rows(e, d, s);
  release_data(e, d);
  if (status != 0) {
    host_dataset_close(s, 0);
    host_log_status(0, status);
    return false;
  }
  if (e.pages.pages > 1) return emit_pages(e, s, rows);
  host_dataset_set_mode(s, zav::DATASET_MODE_READ);
  set_graph_label(e.request, e.base_label);
  set_graph_second_label(e.request, e.second_label);
  const double offset = 1.0 / (2.0 * e.pages.first_end);
  add_graph_statistic(e.request, graph_literal("_OFFSETMIN"), offset);
  add_graph_statistic(e.request, graph_literal("_OFFSETMAX"), offset);
  set_graph_data_set(e.request, s);
  emit_graph(e.request, e.template_name);
  set_graph_data_set(e.request, nullptr);
  host_dataset_close(s, 0);
  return true;
}

}  // namespace zav
