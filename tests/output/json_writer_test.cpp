// The --json text writer against nlohmann::json itself: every value, string
// and nesting written as text must be byte for byte what nlohmann's
// dump(1, ' ', false, replace) gives for the same values, and a run of
// tricky outputs must read as the document's tree of those values (built
// here with nlohmann from the records, independently of the writer).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <thread>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <sstream>

#include "output/data_objects.h"
#include "output/json_document.h"
#include "output/json_output.h"
#include "output/json_writer.h"
#include "output/listing.h"
#include "output/json_records.h"

namespace platform::output {
namespace {

using data::missing_value;
using nlohmann::json;

using namespace json_records;


template <class Write>
std::string written(Write write) {
  std::string text;
  StringSink sink(text);
  {
    JsonWriter writer(sink);
    write(writer);
  }
  return text;
}

const double kDoubles[] = {
    0.0, -0.0, 1.0, -1.0, 3.0, 1000.0, 0.1, 1.0 / 3.0, -2.7912345, 1e-300, 1e300, -1e300,
    4.9406564584124654e-324,  // the least denormal
    2.2250738585072009e-308,  // the largest denormal
    DBL_MIN, DBL_MAX, -DBL_MAX, DBL_EPSILON,
    9007199254740992.0, 9007199254740993.0, 1e15, 1e16, 1e17, 123456789012345680.0, 1e21, 1e22,
    0.000001, 0.0000001, 95.00000000000011, 10.512824997000001,
};

TEST(JsonWriter, NumbersAreNlohmannsText) {
  for (double v : kDoubles) {
    EXPECT_EQ(written([&](JsonWriter& w) { w.number(v); }), json(v).dump()) << v;
  }
  // Every missing value, NaN and infinity is null.
  for (double v : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, missing_value(0xD1), missing_value(0xD2),
                   missing_value(0xB2), missing_value(0xBE)})
    EXPECT_EQ(written([&](JsonWriter& w) { w.number(v); }), "null");
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{913}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()})
    EXPECT_EQ(written([&](JsonWriter& w) { w.integer(v); }), json(v).dump()) << v;
  EXPECT_EQ(written([](JsonWriter& w) { w.boolean(true); }), "true");
  EXPECT_EQ(written([](JsonWriter& w) { w.boolean(false); }), "false");
  EXPECT_EQ(written([](JsonWriter& w) { w.null(); }), "null");
}

// A document writer keeps the text of the numbers it wrote lately and copies
// it when one comes again: with numbers that repeat, and more of them than
// it keeps (so that kept ones are pushed out), the text stays nlohmann's.
TEST(JsonWriter, ADocumentWritersRepeatedNumbersAreNlohmannsText) {
  std::mt19937_64 random(29);
  std::vector<double> pool(std::begin(kDoubles), std::end(kDoubles));
  while (pool.size() < 3000) {
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) pool.push_back(random() % 2 ? v : std::ldexp(static_cast<double>(random() % 100000), -7));
  }
  json want = json::array();
  std::string text;
  StringSink sink(text);
  {
    JsonWriter writer(sink, JsonWriter::kLargeBuffer);
    writer.begin_array();
    for (int i = 0; i < 20000; ++i) {
      const double v = pool[random() % (i < 10000 ? 200 : pool.size())];
      writer.number(v);
      want.push_back(v);
    }
    writer.end_array();
  }
  EXPECT_TRUE(same_text(text, dumped(want)));
}

TEST(JsonWriter, StringsAreEscapedAsNlohmannEscapesThem) {
  const std::string long_plain(100000, 'x');  // beyond the writer's buffer
  const std::string cases[] = {
      "", "plain text", "say \"hi\"", "back\\slash", "\\\"", "tab\tnew\nline\rfeed\fbell\bend",
      std::string("nul\0byte", 8), "\x01\x1f", "del\x7f", "caf\xc3\xa9", "\xe2\x82\xac 5", "\xf0\x9f\x98\x80",
      "caf\xe9",             // Latin-1: not UTF-8
      "cut \xc3",            // a sequence cut short at the end
      "\xc3(",               // a lead byte without its continuation
      "\x80 alone", "\xc0\xaf overlong", "\xed\xa0\x80 surrogate", "\xff\xfe",
      long_plain, long_plain + "\"" + long_plain, long_plain + "\xff",
  };
  for (const std::string& s : cases) {
    EXPECT_EQ(written([&](JsonWriter& w) { w.string(s); }), dumped(json(s))) << s.substr(0, 40);
    // Names of members are escaped the same way.
    EXPECT_EQ(written([&](JsonWriter& w) {
                w.begin_object();
                w.key(s).integer(1);
                w.end_object();
              }),
              dumped(json{{s, 1}}))
        << s.substr(0, 40);
  }
}

// A byte that needs escaping is found wherever it stands in a short text
// (the writer tests the bytes of a text in words of eight): every length up
// to three words, every place, each kind of byte, in a string and in a
// member's name. The bytes on either side of each kind's bounds are there
// too (0x1F and 0x20, 0x7F and 0x80).
TEST(JsonWriter, AnEscapedByteIsFoundAtEveryPlaceOfAShortText) {
  const char bytes[] = {'\0', '\x1f', ' ', '"', '\\', '\x7f', '\x80', '\xff', '!', '#', '[', ']'};
  for (size_t size = 1; size <= 24; ++size)
    for (size_t at = 0; at < size; ++at)
      for (const char b : bytes) {
        std::string s(size, 'a');
        s[at] = b;
        SCOPED_TRACE(std::to_string(size) + " bytes, byte " + std::to_string(static_cast<unsigned char>(b)) +
                     " at " + std::to_string(at));
        EXPECT_EQ(written([&](JsonWriter& w) { w.string(s); }), dumped(json(s)));
        EXPECT_EQ(written([&](JsonWriter& w) {
                    w.begin_array();
                    w.string(s);
                    w.end_array();
                  }),
                  dumped(json::array({s})));
        EXPECT_EQ(written([&](JsonWriter& w) {
                    w.begin_object();
                    w.key(s).integer(1);
                    w.end_object();
                  }),
                  dumped(json{{s, 1}}));
      }
}

TEST(JsonWriter, NestingIndentAndEmptyContainers) {
  json deep = json::array({1});
  for (int i = 0; i < 70; ++i) deep = json::array({deep, json::object()});  // past one step of blanks
  const json doc = {{"a", json::array()},
                    {"b", json::object()},
                    {"c", {{"d", json::array({json::array(), json::object(), nullptr, "x"})}, {"e", 2.5}}},
                    {"deep", deep}};
  std::function<void(JsonWriter&, const json&)> write = [&](JsonWriter& w, const json& j) {
    if (j.is_object()) {
      w.begin_object();
      for (const auto& [k, v] : j.items()) write(w.key(k), v);
      w.end_object();
    } else if (j.is_array()) {
      w.begin_array();
      for (const json& v : j) write(w, v);
      w.end_array();
    } else if (j.is_null()) {
      w.null();
    } else if (j.is_string()) {
      w.string(j.get<std::string>());
    } else if (j.is_number_integer()) {
      w.integer(j.get<int64_t>());
    } else {
      w.number(j.get<double>());
    }
  };
  EXPECT_EQ(written([&](JsonWriter& w) { write(w, doc); }), dumped(doc));
  EXPECT_EQ(written([&](JsonWriter& w) { write(w, json::array()); }), "[]");
  EXPECT_EQ(written([&](JsonWriter& w) { write(w, json::object()); }), "{}");
}

// Many values across the buffer's edges, and elements written apart and
// spliced into an open array, as the run writer does with its spool.
TEST(JsonWriter, BufferEdgesAndSplicedElements) {
  std::mt19937_64 random(13);
  json values = json::array();
  for (int i = 0; i < 10000; ++i) {
    const uint64_t bits = random();
    if (((bits >> 52) & 0x7FF) == 0x7FF) continue;  // NaN or infinity (compared, a signalling NaN traps)
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
    values.push_back(std::string(static_cast<size_t>(random() % 40), 'a' + static_cast<char>(i % 26)));
  }
  const json doc = {{"before", 1}, {"list", values}, {"z", "end"}};

  std::string apart;
  StringSink apart_sink(apart);
  {
    JsonWriter elements = JsonWriter::elements_at(apart_sink, 2);
    for (const json& v : values) {
      if (v.is_string()) elements.string(v.get<std::string>());
      else elements.number(v.get<double>());
    }
    EXPECT_EQ(elements.elements(), values.size());
  }
  const std::string text = written([&](JsonWriter& w) {
    w.begin_object();
    w.key("before").integer(1);
    w.key("list").begin_array();
    w.splice_elements(values.size(), [&](TextSink& sink) { sink.write(apart.data(), apart.size()); });
    w.end_array();
    w.key("z").string("end");
    w.end_object();
  });
  EXPECT_GT(text.size(), size_t{1} << 17);
  EXPECT_TRUE(same_text(text, dumped(doc)));
}

// A sink that runs out of memory: the failure reaches the caller, whether
// the writer fills its buffer or is let go with text still in it, and a
// writer let go while that failure unwinds does not fail a second time
// (which would end the process).
TEST(JsonWriter, ASinkOutOfMemoryReachesTheCallerOnce) {
  struct FullSink : TextSink {
    int writes = 0;
    void write(const char*, size_t) override {
      ++writes;
      throw std::bad_alloc();
    }
  };
  {
    FullSink sink;  // the buffer fills inside a string
    EXPECT_THROW(
        {
          JsonWriter w(sink, 512);
          w.begin_array();
          for (int i = 0; i < 100; ++i) w.string("a text of some length");
        },
        std::bad_alloc);
    EXPECT_EQ(sink.writes, 1);
  }
  {
    FullSink sink;  // the rest is flushed as the writer is let go
    EXPECT_THROW(
        {
          JsonWriter w(sink, 512);
          w.begin_array();
          w.integer(1);
        },
        std::bad_alloc);
    EXPECT_EQ(sink.writes, 1);
  }
}

TEST(JsonDocument, TrickyOutputsAreTheTreeOfTheirValues) {
  const std::vector<StepOutput> steps = tricky_run();
  const std::string text = run_text(steps);
  // The text is nlohmann's own layout of the values it holds, in its order...
  EXPECT_TRUE(same_text(text, dumped(ordered_json::parse(text)) + "\n"));
  EXPECT_EQ(json::parse(text), run_to_json(steps));
  // ...and those values are the records'.
  EXPECT_TRUE(same_text(text, dumped(expected_run(steps)) + "\n"));
  // Bytes that are not UTF-8 are U+FFFD, so the document always parses.
  EXPECT_NE(text.find("caf\xef\xbf\xbd"), std::string::npos);
  EXPECT_EQ(text.find('\xff'), std::string::npos);
}

TEST(JsonDocument, RunsOfNoStepsAndOfStepsWithoutOutputs) {
  EXPECT_EQ(run_text({}), "{\n \"steps\": []\n}\n");
  StepOutput bare;
  bare.procedure = "BORVA";
  EXPECT_EQ(run_text({bare}), dumped(expected_run({bare})) + "\n");
  EXPECT_NE(run_text({bare}).find("\"outputs\": []"), std::string::npos);
  // The tree readers give the same values as the document (compared as
  // text: the trees read back hold U+FFFD where the records hold bytes
  // that are not UTF-8).
  EXPECT_EQ(dumped(outputs_to_json(tricky_run()[0].outputs)), dumped(expected_run(tricky_run())["steps"][0]["outputs"]));
  json graph = expected_output(tricky_graph(false));
  graph.erase("by");
  EXPECT_EQ(dumped(graph_to_json(tricky_graph(false))), dumped(graph));
}

// Instances of one template take turns with columns that differ in a
// label, an attribute, a format or a width, at two depths (the run document
// and the tree readers): each one's columns are its own.
TEST(JsonDocument, TablesOfOneTemplateKeepTheirOwnColumns) {
  StepOutput step;
  step.procedure = "BORVA";
  const TableInstance base = tricky_table();
  TableInstance relabelled = base, attributed = base, formatted = base, wider = base;
  relabelled.columns[1].label = "Mean of y";
  attributed.columns[2].attributes[0].value.text = "Pr >= |t|";
  formatted.columns[1].format_name = "8.3";
  wider.columns[0].length = 12;
  for (const TableInstance* t : std::initializer_list<const TableInstance*>{&base, &relabelled, &base, &attributed, &formatted, &base, &wider, &relabelled})
    step.outputs.push_back(*t);
  EXPECT_TRUE(same_text(run_text({step}), dumped(expected_run({step})) + "\n"));
  EXPECT_EQ(dumped(outputs_to_json(step.outputs)), dumped(expected_run({step})["steps"][0]["outputs"]));
  // Read as a reader reads it, each instance's columns_id leads to its own
  // columns, described once in the document.
  const json document = json::parse(run_text({step, step}));
  std::map<int64_t, json> described;
  size_t i = 0;
  for (const json& s : document["steps"]) {
    for (const json& table : s["outputs"]) {
      const int64_t id = table["columns_id"].get<int64_t>();
      if (table.contains("columns")) {
        EXPECT_TRUE(described.emplace(id, table["columns"]).second) << id;
      }
      ASSERT_TRUE(described.count(id)) << id;
      EXPECT_EQ(described[id], expected_output(step.outputs[i++ % step.outputs.size()])["columns"]) << i;
    }
  }
  // base (and formatted, whose format the template overrides), relabelled,
  // attributed and wider.
  EXPECT_EQ(described.size(), 4u);
}

// What quor does: outputs handed over as they close, steps ended after
// their outputs, more outputs than one buffer holds.
TEST(JsonDocument, StreamedRunEqualsTheWholeRun) {
  std::vector<StepOutput> steps = tricky_run();
  for (int i = 0; i < 100; ++i) steps[2].outputs.push_back(tricky_table());
  std::ostringstream out;
  {
    JsonRunWriter writer(out);
    for (const StepOutput& step : steps) {
      for (const OutputEntry& entry : step.outputs) writer.output(entry);
      writer.end_step(step.procedure, step.return_code, step.log);
    }
    EXPECT_TRUE(writer.finish());
  }
  EXPECT_GT(out.str().size(), size_t{1} << 17);
  EXPECT_TRUE(same_text(out.str(), dumped(expected_run(steps)) + "\n"));
}

}  // namespace
}  // namespace platform::output
