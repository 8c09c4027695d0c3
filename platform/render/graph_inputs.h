// A graph's inputs as its template reads them: the data objects it attached
// (found by their output references among the step's outputs), the values
// of a column that a dynamic or the template names, and the texts, numbers
// and flags of its dynamics. Also the check that a graph and its template
// agree: every column a template reads exists in the object it reads it
// from, every required input is there, and a template exists for the name.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "output/output_record.h"
#include "render/step_weights.h"
#include "render/template_table.h"

namespace platform::render {

// A number as the texts of dynamics and columns show it ("%g").
std::string number_text(double number);

// The values of a column as GraphInputs::numbers gives them (NaN where
// missing or not a number; every row NaN for a text column), read from the
// rows where they are kept rather than copied: a graph of a million
// subjects reads several columns of them at once; or their logs. Valid
// while the rows are.
class ColumnNumbers {
 public:
  ColumnNumbers() = default;
  ColumnNumbers(const output::CellRows* rows, std::size_t column, bool numeric)
      : rows_(rows), column_(column), numeric_(numeric) {}
  std::size_t size() const { return rows_ ? rows_->size() : 0; }
  double operator[](std::size_t r) const {
    if (!numeric_) return NAN;
    const double x = rows_->number(r, column_);
    if (!std::isfinite(x)) return NAN;
    if (!logs_) return x;
    if (!(x > 0)) return NAN;
    return std::log(x);
  }
  // The same column read as natural logs (NaN for a value not above 0),
  // for a log axis.
  ColumnNumbers logs() const {
    ColumnNumbers c = *this;
    c.logs_ = true;
    return c;
  }

 private:
  const output::CellRows* rows_ = nullptr;
  std::size_t column_ = 0;
  bool numeric_ = false;
  bool logs_ = false;
};

// The texts of a column as GraphInputs::texts gives them (blanks trimmed,
// numbers formatted), read row by row where the rows keep them.
class ColumnTexts {
 public:
  ColumnTexts() = default;
  ColumnTexts(const output::CellRows* rows, std::size_t column) : rows_(rows), column_(column) {}
  std::size_t size() const { return rows_ ? rows_->size() : 0; }
  std::string operator[](std::size_t r) const;

 private:
  const output::CellRows* rows_ = nullptr;
  std::size_t column_ = 0;
};

class GraphInputs {
 public:
  // objects: the graph's attached objects in attach order (null where a
  // reference names no recorded object).
  GraphInputs(const output::GraphRecord& graph, std::vector<const output::DataObjectRecord*> objects);

  const output::GraphRecord& graph() const { return graph_; }
  // The last value sent for a dynamic, or null. The pairs a graph sends as
  // items of its message (the box form's) count as dynamics too.
  const output::AttributeValue* dynamic(const std::string& name) const;
  // A number of the statistics list (the last pair of that name), if finite.
  std::optional<double> statistic(const Input& input) const;
  // Whether the input is there at all (a dynamic sent, a fixed column present).
  bool present(const Input& input) const;
  // A text dynamic (trailing blanks removed); empty when absent.
  std::string text(const Input& input) const;
  bool flag(const Input& input) const;
  // A numeric dynamic (also one sent as text that reads as a number).
  std::optional<double> number(const Input& input) const;
  // The column an input names and the object holding it, or nulls.
  const output::ColumnRecord* column(const Input& input, const output::DataObjectRecord** object = nullptr,
                                     std::size_t* index = nullptr) const;
  // Every row's value of the column, NaN where missing or not a number;
  // number_column reads the same values where they are kept (none when the
  // input names no column).
  std::vector<double> numbers(const Input& input) const;
  ColumnNumbers number_column(const Input& input) const;
  // The rows of the column an input names and the column's index, or null.
  const output::CellRows* rows_of(const Input& input, std::size_t* index) const;
  // Every row's text of the column (numbers formatted), blanks trimmed;
  // text_column reads the same texts where they are kept.
  std::vector<std::string> texts(const Input& input) const;
  ColumnTexts text_column(const Input& input) const;
  // The text of one row (as texts gives it); empty past the last row.
  std::string text_at(const Input& input, std::size_t row) const;
  // For column_or_number inputs: the number itself, or the first usable
  // value of the column.
  std::optional<double> value(const Input& input) const;
  // The BY line of the graph's BY group as the listing shows it ("" outside
  // BY groups): the group recorded with the graph, else (a graph being
  // drawn as it is emitted, before it is recorded) the step's current one.
  std::string by_line() const;
  // Whether the graph shows the plot (one of its conditions holds).
  bool shows(const Plot& plot) const;
  // The step's WEIGHT, for the statistics a graph states (none unless set).
  const ObservationWeights& weights() const { return weights_; }
  void set_weights(ObservationWeights w) { weights_ = std::move(w); }

  // The labels of the numeric variables that have one, by name: those of
  // the step's open data sets when the graph is made (a graph drawn as it
  // is emitted), else the ones set.
  struct VariableLabel {
    std::string name, label;
  };
  const std::vector<VariableLabel>& variable_labels() const { return labels_; }
  void set_variable_labels(std::vector<VariableLabel> labels) { labels_ = std::move(labels); }
  // A text of names (a subtitle, a response's tick) with every name of a
  // labelled variable among them, a whole word, shown as its label: one
  // rule for every graph, the label where one exists.
  std::string with_labels(const std::string& text) const;

 private:
  const output::GraphRecord& graph_;
  std::vector<const output::DataObjectRecord*> objects_;
  ObservationWeights weights_;
  std::vector<VariableLabel> labels_;
};

// The recorded data objects a graph attached, found by reference in outputs.
std::vector<const output::DataObjectRecord*> attached_objects(const output::GraphRecord& graph,
                                                              const std::vector<output::OutputEntry>& outputs);

// What does not agree between a graph and the host's template of its name,
// one text each; empty when they agree.
std::vector<std::string> check_graph(const output::GraphRecord& graph,
                                     const std::vector<const output::DataObjectRecord*>& objects);
// The same against a given template (whatever the graph's template name).
std::vector<std::string> check_graph(const output::GraphRecord& graph, const Template& t,
                                     const std::vector<const output::DataObjectRecord*>& objects);

}  // namespace platform::render
