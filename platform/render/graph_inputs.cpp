// Resolving a graph's template inputs against its dynamics and data objects.
#include "render/graph_inputs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "data/by_groups.h"
#include "data/session.h"

namespace platform::render {

// Six significant digits at most, as %g gives: 0.1234567 becomes "0.123457" and 1234567 becomes
// "1.23457e+06", so 32 bytes hold the longest result. NaN and infinity come out as words; a caller
// that wants them blank tests for them first, as column_number_text does.
std::string number_text(double number) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", number);
  return buffer;
}

namespace {

// Cuts blanks and nul bytes from the end only; leading blanks stay. The explicit length 2 keeps
// the nul in the set, where a plain C string would end before it. A text of nothing but padding
// becomes empty.
std::string trimmed(std::string_view s) {
  const std::size_t end = s.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// A number of a column as its rows' texts show it: nothing where it is
// not finite.
std::string column_number_text(double number) { return std::isfinite(number) ? number_text(number) : std::string(); }

std::string read_name(const Read read) {
  switch (read) {
    case Read::column: return "column";
    case Read::fixed_column: return "fixed column";
    case Read::column_or_number: return "column or number";
    case Read::number: return "number";
    case Read::text: return "text";
    case Read::flag: return "flag";
    case Read::column_if_present: return "column";
    case Read::statistic: return "statistic";
  }
  return "";
}

}  // namespace

// The text is built anew at each call. r is not checked against the row count here, and the column
// must have been found (see text_column) before it is indexed.
std::string ColumnTexts::operator[](std::size_t r) const {
  if (!rows_->numeric_column(column_)) return trimmed(rows_->text(r, column_));
  return column_number_text(rows_->number(r, column_));
}

// The labels are gathered once, here, from the data sets the step has open at this moment. Only
// numeric variables whose label differs from their name are kept, in data set order, so where two
// data sets label the same name with_labels uses the first.
GraphInputs::GraphInputs(const output::GraphRecord& graph, std::vector<const output::DataObjectRecord*> objects)
    : graph_(graph), objects_(std::move(objects)) {
  for (const auto& open : data::step_datasets()) {
    const data::Dataset& d = open->data();
    for (std::size_t k = 0; k < d.variable_count(); ++k) {
      const data::Variable& v = d.variable(k);
      if (v.type == data::VarType::Numeric && !v.label.empty() && v.label != v.name) labels_.push_back({v.name, v.label});
    }
  }
}

// Replaces whole words only: with dose labelled "Dose (mg)", "Mean of DOSE" becomes "Mean of Dose
// (mg)", while "dose2" is left alone. An inserted label is not searched again, so a label holding
// another variable's name stays as it is.
std::string GraphInputs::with_labels(const std::string& text) const {
  if (labels_.empty()) return text;
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto same_name = [](std::string_view a, std::string_view b) {  // names are case-insensitive
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  std::string shown;
  for (std::size_t k = 0; k < text.size();) {
    if (!word_char(text[k])) {
      shown += text[k++];
      continue;
    }
    // text[k] is a word character here, so end moves at least one past k and the outer loop goes
    // forward.
    std::size_t end = k;
    while (end < text.size() && word_char(text[end])) ++end;
    const std::string_view word(text.data() + k, end - k);
    const auto labelled = std::find_if(labels_.begin(), labels_.end(), [&](const VariableLabel& l) { return same_name(l.name, word); });
    shown += labelled != labels_.end() ? labelled->label : std::string(word);
    k = end;
  }
  return shown;
}

// The last entry of a repeated name wins, and the inline pairs are asked only when the dynamics
// lack the name. The result points into the graph's own lists; null means the name was not sent.
const output::AttributeValue* GraphInputs::dynamic(const std::string& name) const {
  const output::AttributeValue* found = nullptr;
  for (const output::Attribute& a : graph_.dynamics)
    if (a.name == name) found = &a.value;
  if (!found)
    for (const output::Attribute& a : graph_.inline_pairs)
      if (a.name == name) found = &a.value;
  return found;
}

// Null also for a statistic that was sent but is text or not finite, so present() can be true
// where this gives nothing.
std::optional<double> GraphInputs::statistic(const Input& input) const {
  const output::AttributeValue* found = nullptr;
  for (const output::Attribute& a : graph_.statistics)
    if (a.name == input.name) found = &a.value;
  if (!found) return std::nullopt;
  if (found->item_type == zav::ITEM_DOUBLE) {
    if (!std::isfinite(found->number)) return std::nullopt;
    return found->number;
  }
  if (found->item_type == zav::ITEM_INT || found->item_type == zav::ITEM_LONG) return static_cast<double>(found->integer);
  return std::nullopt;
}

// A fixed column is present when its data object holds it; other inputs are present when their
// name was sent, whatever the value. A dynamic naming a column the object lacks is therefore
// present, and check_graph tests the column separately.
bool GraphInputs::present(const Input& input) const {
  if (input.read == Read::fixed_column) return column(input) != nullptr;
  if (input.read == Read::statistic)
    return std::any_of(graph_.statistics.begin(), graph_.statistics.end(),
                       [&](const output::Attribute& a) { return a.name == input.name; });
  return dynamic(input.name) != nullptr;
}

std::string GraphInputs::text(const Input& input) const {
  const output::AttributeValue* v = dynamic(input.name);
  if (!v) return {};
  if (v->item_type == zav::ITEM_TEXT) return trimmed(v->text);
  if (v->item_type == zav::ITEM_DOUBLE) {
    if (std::isnan(v->number)) return {};
    return number_text(v->number);
  }
  // Items neither text nor double are printed from their integer field.
  return std::to_string(v->integer);
}

// Only "y" or "Y", after the trailing padding is cut, is a true text; "yes" is false. A double is
// false whatever its value.
bool GraphInputs::flag(const Input& input) const {
  const output::AttributeValue* v = dynamic(input.name);
  if (!v) return false;
  if (v->item_type == zav::ITEM_TEXT) {
    const std::string t = trimmed(v->text);
    return t == "y" || t == "Y";
  }
  return v->item_type == zav::ITEM_BOOL || v->item_type == zav::ITEM_INT ? v->integer != 0 : false;
}

// Text is not parsed: "5" gives nothing here, because text in a dynamic may be a column's name,
// which value() goes on to look up.
std::optional<double> GraphInputs::number(const Input& input) const {
  const output::AttributeValue* v = dynamic(input.name);
  if (!v) return std::nullopt;
  if (v->item_type == zav::ITEM_DOUBLE) {
    if (!std::isfinite(v->number)) return std::nullopt;
    return v->number;
  }
  if (v->item_type == zav::ITEM_INT || v->item_type == zav::ITEM_LONG) return static_cast<double>(v->integer);
  return std::nullopt;
}

// Finds the column in two steps: the name is the input's own for a fixed column, else the text its
// dynamic holds, so a dynamic XVAR of "dose  " leads to column "dose". The match is exact in case,
// and the first column of that name is taken. object and index may be null and are written only on
// success.
const output::ColumnRecord* GraphInputs::column(const Input& input, const output::DataObjectRecord** object,
                                                std::size_t* index) const {
  // A null entry is a reference attached_objects did not find; it reads as a column that is not
  // there.
  if (input.data < 0 || static_cast<std::size_t>(input.data) >= objects_.size() || !objects_[input.data]) return nullptr;
  std::string name = input.name;
  if (input.read != Read::fixed_column) {
    const output::AttributeValue* v = dynamic(input.name);
    if (!v || v->item_type != zav::ITEM_TEXT) return nullptr;  // absent, or a number in place of a column
    name = trimmed(v->text);
  }
  const output::DataObjectRecord* data = objects_[input.data];
  for (std::size_t k = 0; k < data->columns.size(); ++k) {
    if (data->columns[k].name != name) continue;
    if (object) *object = data;
    if (index) *index = k;
    return &data->columns[k];
  }
  return nullptr;
}

// Empty when the column is not found; otherwise one value a row, NaN standing for what is no
// finite number, so that columns of one object stay aligned by row.
std::vector<double> GraphInputs::numbers(const Input& input) const {
  const output::DataObjectRecord* object = nullptr;
  std::size_t k = 0;
  if (!column(input, &object, &k)) return {};
  std::vector<double> values = object->rows.column_numbers(k);
  // A count that differs from the rows marks a column without numbers; it still gives a full
  // length of NaN.
  if (values.size() != object->rows.size()) return std::vector<double>(object->rows.size(), NAN);  // a text column
  for (double& v : values)
    if (!std::isfinite(v)) v = NAN;
  return values;
}

ColumnNumbers GraphInputs::number_column(const Input& input) const {
  const output::DataObjectRecord* object = nullptr;
  std::size_t k = 0;
  if (!column(input, &object, &k)) return {};
  return ColumnNumbers(&object->rows, k, object->rows.numeric_column(k));
}

// Unlike texts(), this copies no cells: the result reads through a pointer to the object's rows,
// so the data object must outlive it.
ColumnTexts GraphInputs::text_column(const Input& input) const {
  std::size_t k = 0;
  const output::CellRows* rows = rows_of(input, &k);
  return rows ? ColumnTexts(rows, k) : ColumnTexts();
}

const output::CellRows* GraphInputs::rows_of(const Input& input, std::size_t* index) const {
  const output::DataObjectRecord* object = nullptr;
  if (!column(input, &object, index)) return nullptr;
  return &object->rows;
}

std::vector<std::string> GraphInputs::texts(const Input& input) const {
  const output::DataObjectRecord* object = nullptr;
  std::size_t k = 0;
  std::vector<std::string> values;
  if (!column(input, &object, &k)) return values;
  values.reserve(object->rows.size());
  const std::vector<std::string_view> texts = object->rows.column_texts(k);
  // One text for each row means a character column; otherwise the numbers are written out, blank
  // where not finite.
  if (texts.size() == object->rows.size()) {
    for (std::string_view t : texts) values.push_back(trimmed(t));
    return values;
  }
  for (double number : object->rows.column_numbers(k)) values.push_back(column_number_text(number));
  return values;
}

std::string GraphInputs::text_at(const Input& input, std::size_t row) const {
  const output::DataObjectRecord* object = nullptr;
  std::size_t k = 0;
  // The column is looked up first, since object is null until it is found; a row past the end
  // gives an empty text.
  if (!column(input, &object, &k) || row >= object->rows.size()) return {};
  const output::Cell cell = object->rows.cell(row, k);
  return cell.is_text ? trimmed(cell.text) : column_number_text(cell.number);
}

// A number sent directly wins over a column. From a column the first row that is not NaN counts:
// NaN, 4, 7 gives 4. A text column gives nothing.
std::optional<double> GraphInputs::value(const Input& input) const {
  if (std::optional<double> n = number(input)) return n;
  for (double v : numbers(input))
    if (!std::isnan(v)) return v;
  return std::nullopt;
}

std::string GraphInputs::by_line() const {
  return data::by_line(graph_.by.empty() ? data::current_by_group() : graph_.by);
}

// The conditions are alternatives: one that holds is enough, and a plot without any is shown. A
// role of "=2" holds when the input's number is exactly 2; an input without a number never meets
// such a role.
bool GraphInputs::shows(const Plot& plot) const {
  if (plot.shown_when.empty()) return true;
  for (const Input& when : plot.shown_when) {
    if (when.role == "present" && present(when)) return true;
    if (when.role == "absent" && !present(when)) return true;
    if (when.role.size() > 1 && when.role[0] == '=') {
      const std::optional<double> v = number(when);
      if (v && *v == std::atof(when.role.c_str() + 1)) return true;
    }
  }
  return false;
}

// Gives one entry for each reference, in the graph's order, because Input::data is an index into
// this list. The pointers lead into outputs or the graph's own rows and hold only while those are
// unchanged.
std::vector<const output::DataObjectRecord*> attached_objects(const output::GraphRecord& graph,
                                                              const std::vector<output::OutputEntry>& outputs) {
  std::vector<const output::DataObjectRecord*> objects;
  // A graph drawn from a data set reads it as its one data object.
  if (graph.has_data_set && graph.data.empty()) {
    objects.push_back(graph.data_set_rows.get());
    return objects;
  }
  for (const std::string& reference : graph.data) {
    const output::DataObjectRecord* found = nullptr;
    // The latest object of that reference: the BY group's own lies shortly
    // before its graphs.
    for (auto entry = outputs.rbegin(); !reference.empty() && entry != outputs.rend(); ++entry) {
      const auto* data = std::get_if<output::DataObjectRecord>(&*entry);
      if (data && data->reference == reference) {
        found = data;
        break;
      }
    }
    // Null is pushed too when nothing was found: dropping it would shift the later objects to
    // wrong indexes, and draw_step_graph fills such gaps by position from the kept outputs.
    objects.push_back(found);
  }
  return objects;
}

std::vector<std::string> check_graph(const output::GraphRecord& graph,
                                     const std::vector<const output::DataObjectRecord*>& objects) {
  const Template* t = find_template(graph.template_name);
  if (!t) return {"no template \"" + graph.template_name + "\" for graph " + graph.name};
  return check_graph(graph, *t, objects);
}

// Collects every problem rather than stopping at the first; an empty list means none was found.
std::vector<std::string> check_graph(const output::GraphRecord& graph, const Template& t,
                                     const std::vector<const output::DataObjectRecord*>& objects) {
  std::vector<std::string> problems;
  const GraphInputs inputs(graph, objects);
  // An input is required only by the plots this graph shows.
  std::vector<std::pair<std::string, int>> required;
  auto require = [&](const std::vector<Input>& list) {
    for (const Input& in : list)
      if (in.required) required.push_back({in.name, in.data});
  };
  require(t.texts);
  for (const Plot& plot : t.plots) {
    if (!inputs.shows(plot)) continue;
    require(plot.texts);
    for (const Layer& layer : plot.layers) require(layer.inputs);
  }
  for (const TemplateRead& template_read : template_reads(t)) {
    // The copy's required mark is set for this graph alone: an input that only a hidden plot
    // requires is not missed here.
    TemplateRead read = template_read;
    read.required = std::find(required.begin(), required.end(), std::make_pair(read.name, read.data)) != required.end();
    const Input input{"", read.read, read.name, read.data, read.required};
    // A column a template reads only where the object has it is not checked.
    const bool names_column = read.read == Read::column || read.read == Read::fixed_column ||
                              (read.read == Read::column_or_number && inputs.dynamic(read.name) &&
                               inputs.dynamic(read.name)->item_type == zav::ITEM_TEXT);
    // A missing fixed column goes on to the checks below, which can name the object it was sought
    // in. An optional input that was not sent is no problem.
    if (!inputs.present(input) && read.read != Read::fixed_column) {
      if (read.required) problems.push_back(graph.template_name + ": required " + read_name(read.read) + " " + read.name + " not sent");
      continue;
    }
    if (!names_column) continue;
    // column() would return null for these cases as well; testing them first gives them their own
    // message and keeps objects[read.data] valid for the one below.
    if (read.data < 0 || static_cast<std::size_t>(read.data) >= objects.size() || !objects[read.data]) {
      problems.push_back(graph.template_name + ": " + read.name + " reads data object " + std::to_string(read.data) +
                         ", which the graph did not attach");
      continue;
    }
    // An input that was sent but names no column of its object is reported even when it is
    // optional.
    if (!inputs.column(input)) {
      const std::string named = read.read == Read::fixed_column ? read.name : read.name + " = \"" + inputs.text(input) + "\"";
      problems.push_back(graph.template_name + ": column " + named + " not in " + objects[read.data]->name);
    }
  }
  return problems;
}

}  // namespace platform::render
