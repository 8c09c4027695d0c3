// The fit harness program's fit step end to end: it fits a small CSV,
// writes the graphs it made as SVG and PNG files with the run's index.html,
// and refuses what it cannot read. Its --json run document follows the run
// document's schema and holds every observation's diagnostics at full
// precision, checked against R (R 4.x run here, each call beside its
// numbers), and its estimates with their aliasing at full precision; the
// log says which observations the fit left out, an aliased column is
// marked, and --order sets the level order. The odds-ratio and effect steps
// refuse what their usage rules out, and draw observations without a
// smoother.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/build_dir.h"
#include "fitgraphs/certified_fits.h"
#include "modelling/lm_data.h"

namespace {

namespace fs = std::filesystem;

using zav_test::build_dir;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FitHarnessStep : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fit_harness_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "plants.csv") << "y,x,a\n3.1,1,p\n4.0,2,q\n5.2,3,p\n6.1,4,q\n6.8,5,p\n8.2,6,q\n8.9,7,p\n10.1,8,q\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program's fit step; its exit status, and its standard output
  // split into lines.
  int run(const std::string& arguments, std::vector<std::string>* lines = nullptr) {
    return run_step("fit", arguments, lines);
  }
  // The same for any step of the program.
  int run_step(const std::string& step, const std::string& arguments, std::vector<std::string>* lines = nullptr) {
    const fs::path out = dir_ / "stdout.txt";
    const std::string command = (build_dir() / "tests" / "fit_harness").string() + " " + step + " " + arguments + " >" +
                                out.string() + " 2>" + (dir_ / "stderr.txt").string();
    const int raw = std::system(command.c_str());
    if (lines) {
      std::istringstream in(read(out));
      for (std::string line; std::getline(in, line);) lines->push_back(line);
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // The standard error of the last run.
  std::string err() const { return read(dir_ / "stderr.txt"); }
  // Runs the fit step with arguments it refuses before the step, its
  // document asked for in run.json: exit status 2, "ERROR: " and what it
  // says on standard error, and no document written.
  void expect_refused(const std::string& arguments, const std::string& said) {
    fs::remove(dir_ / "run.json");
    EXPECT_EQ(run(arguments + " --json " + (dir_ / "run.json").string()), 2) << err();
    EXPECT_NE(err().find("ERROR: " + said), std::string::npos) << err();
    EXPECT_FALSE(fs::exists(dir_ / "run.json")) << "nothing is written";
  }
  // Writes a CSV into the test's folder; its path.
  std::string csv(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

// Checks a document against the run document's schema; the validator's
// report, empty when the document is valid.
std::string schema_violations(const fs::path& document) {
  const char* env = std::getenv("ZAV_SOURCE_DIR");  // set by CTest
  const fs::path source = env ? fs::path(env) : build_dir().parent_path();
  const fs::path report = document.string() + ".report";
  const std::string command = "/usr/bin/python3 " + (source / "tests" / "app" / "validate_run_json.py").string() +
                              " " + (source / "app" / "run-document.schema.json").string() + " " +
                              document.string() + " > " + report.string() + " 2>&1";
  const int raw = std::system(command.c_str());
  if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0) return {};
  return "status " + std::to_string(raw) + ": " + read(report);
}

// The step of a one-step run document.
nlohmann::json only_step(const fs::path& document) {
  const nlohmann::json run = nlohmann::json::parse(read(document));
  EXPECT_EQ(run["steps"].size(), 1u);
  return run["steps"][0];
}

// The output of that kind and name.
nlohmann::json output_named(const nlohmann::json& step, const std::string& kind, const std::string& name) {
  for (const nlohmann::json& o : step["outputs"])
    if (o["kind"] == kind && o["name"] == name) return o;
  ADD_FAILURE() << "no " << kind << " " << name;
  return nlohmann::json::object();
}

// The rows of observation number 1, 2, ... of "PhantomObs" (the rows that
// make its legend entries have no observation number), each as column name
// -> value.
std::vector<std::map<std::string, nlohmann::json>> observation_rows(const nlohmann::json& step) {
  const nlohmann::json obs = output_named(step, "data", "PhantomObs");
  std::vector<std::map<std::string, nlohmann::json>> rows;
  for (const nlohmann::json& row : obs["rows"]) {
    std::map<std::string, nlohmann::json> named;
    for (size_t k = 0; k < obs["columns"].size(); ++k) named[obs["columns"][k]["name"]] = row[k];
    if (named["Observation"].is_null()) continue;
    EXPECT_EQ(named["Observation"].get<double>(), static_cast<double>(rows.size() + 1));
    rows.push_back(named);
  }
  return rows;
}

// |got - want| within 1e-9 of |want|.
void expect_relative(const nlohmann::json& got, double want, const std::string& what) {
  ASSERT_TRUE(got.is_number()) << what << " is " << got;
  EXPECT_LE(std::fabs(got.get<double>() - want), 1e-9 * std::fabs(want)) << what << ": " << got << " against " << want;
}

TEST_F(FitHarnessStep, WritesEachGraphAsSvgAndPngWithTheIndexPage) {
  for (const char* options : {"", "--options fitstyle=1 clm cli alpha=0.1", "--class a --options nopanels"}) {
    SCOPED_TRACE(options);
    const std::string model = std::string(options).find("--class") != std::string::npos ? "y = a" : "y = x";
    fs::remove_all(dir_ / "out");
    std::vector<std::string> lines;
    ASSERT_EQ(run("--data " + (dir_ / "plants.csv").string() + " --model \"" + model + "\" " + options + " --out " +
                  (dir_ / "out").string(),
                  &lines),
              0)
        << read(dir_ / "stderr.txt");
    ASSERT_TRUE(fs::exists(dir_ / "out" / "index.html"));
    const std::string page = read(dir_ / "out" / "index.html");
    // The estimates of the fit, then one line per file written.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Estimate"), std::string::npos);
    int svg = 0, png = 0;
    for (const std::string& line : lines) {
      if (line.size() < 4 || (line.substr(line.size() - 4) != ".svg" && line.substr(line.size() - 4) != ".png"))
        continue;
      EXPECT_TRUE(fs::exists(line)) << line;
      EXPECT_GT(fs::file_size(line), 0u) << line;
      (line.substr(line.size() - 4) == ".svg" ? svg : png) += 1;
      if (line.substr(line.size() - 4) == ".png") {
        EXPECT_NE(page.find(fs::path(line).filename().string()), std::string::npos) << "the page shows " << line;
      }
    }
    EXPECT_EQ(svg, png) << "one SVG and one PNG per graph";
  }
}

TEST_F(FitHarnessStep, RefusesWhatItCannotRead) {
  const std::string data = " --data " + (dir_ / "plants.csv").string();
  const std::string out = " --out " + (dir_ / "out").string();
  EXPECT_EQ(run("--model \"y = x\"" + out), 2) << "no data";
  EXPECT_EQ(run(data + " --model \"y = x\""), 2) << "neither --out nor --json";
  EXPECT_EQ(run(" --data " + (dir_ / "none.csv").string() + " --model \"y = x\"" + out), 2) << "no such file";
  EXPECT_EQ(run(data + " --model \"y x\"" + out), 2) << "no equals sign";
  EXPECT_EQ(run(data + " --model \"y = x\" --options fitstyle=9" + out), 2);
  EXPECT_EQ(run(data + " --model \"y = x\" --options shiny" + out), 2);
  EXPECT_EQ(run(data + " --model \"y = x\" --out " + (dir_ / "plants.csv").string()), 2) << "a file as the folder";
  EXPECT_EQ(run(data + " --model \"y = x\" --json " + dir_.string()), 2) << "a folder as the document";
  EXPECT_EQ(run(data + " --model \"y = x\" --json " + (dir_ / "plants.csv").string()), 2) << "the data file";
  EXPECT_EQ(read(dir_ / "plants.csv").substr(0, 6), "y,x,a\n") << "left as it was";
}

// Every variable the model and the options name must be in the data with a
// type its role allows: each name that is not, and a bad --order word, is
// refused before the step, naming the variable (it crashed, or fitted
// garbage with exit status 0).
TEST_F(FitHarnessStep, RefusesVariablesTheDataDoNotHave) {
  const std::string data = " --data " + csv("mixed.csv", "y,x,a,w\n3.1,1,p,1\n4.0,2,q,2\n5.2,3,p,1\n6.1,4,q,1\n");
  struct Case {
    const char* arguments;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"--model \"y = x\" --class nosuch", "the data have no variable nosuch (CLASS variable)"},
      {"--model \"y = x\" --id nosuch", "the data have no variable nosuch (ID variable)"},
      {"--model \"y = x\" --weight nosuch", "the data have no variable nosuch (WEIGHT variable)"},
      {"--model \"y = x\" --freq nosuch", "the data have no variable nosuch (FREQ variable)"},
      {"--model \"y = x\" --weight a", "the WEIGHT variable a is character; it must be numeric"},
      {"--model \"y = x\" --freq a", "the FREQ variable a is character; it must be numeric"},
      {"--model \"z = x\"", "the data have no variable z (response)"},
      {"--model \"a = x\"", "the response a is character; it must be numeric"},
      {"--model \"= x\"", "the model names no response"},
      {"--model \"y = x q\"", "the data have no variable q (regressor)"},
      {"--model \"y = x*a\"", "the regressor a is character; it must be numeric (or named in --class)"},
      {"--model \"y = a\" --class a --order sideways", "--order sideways is no level order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    expect_refused(data + " " + c.arguments, c.said);
  }
}

// A model no observation can serve is an error with exit status 1; the
// document still holds the step's log, with the error and the return code
// of a step that failed.
TEST_F(FitHarnessStep, AModelWithoutAUsableObservationFails) {
  struct Case {
    const char* what;
    const char* csv;
    const char* arguments;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"every response missing", "y,x\n.,1\n.,2\n.,3\n", "", "no observation is usable"},
      {"every weight 0 or below", "y,x,w\n1,1,0\n2,2,-1\n3,3,0\n", "--weight w", "no observation is usable"},
      {"every regressor missing", "y,x\n1,.\n2,.\n3,.\n", "", "the model could not be set up"},
      {"a CLASS variable without a level", "y,x,a\n1,1,\n2,2,\n3,3,\n", "--class a", "the model could not be set up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path json = dir_ / "run.json";
    const std::string model = std::string(c.arguments) == "--class a" ? "y = x a" : "y = x";
    EXPECT_EQ(run("--data " + csv("none.csv", c.csv) + " --model \"" + model + "\" " + c.arguments + " --json " +
                  json.string()),
              1);
    EXPECT_NE(err().find(std::string("ERROR: ") + c.said), std::string::npos) << err();
    ASSERT_TRUE(fs::exists(json));
    EXPECT_EQ(schema_violations(json), "");
    const nlohmann::json step = only_step(json);
    EXPECT_GT(step["return_code"].get<int>(), 4);
    ASSERT_FALSE(step["log"].empty());
    EXPECT_EQ(step["log"].back()["severity"], "ERROR");
    for (const nlohmann::json& o : step["outputs"]) EXPECT_NE(o["kind"], "graph") << "no graph of it";
  }
}

// R: f <- lm(mpg ~ wt + factor(cyl), mtcars)
//    p <- predict(f, interval = "confidence"); q <- predict(f, interval = "prediction")
//    cbind(fitted(f), residuals(f), hatvalues(f), rstudent(f), cooks.distance(f), q[, 2:3], p[, 2:3])
//    printed with sprintf("%.17g"), one row per car in data order.
struct Diagnostics {
  double predicted, residual, leverage, rstudent, cooks_d, lcl, ucl, lclm, uclm;
};
const std::vector<Diagnostics> kMtcarsAncova = {
    {21.336504875935933, -0.3365048759359327, 0.16434299931843332, -0.14142457698739896, 0.0010190268105343806, 15.684886107872352, 26.98812364399938, 19.213221326916887, 23.459788424954844},
    {20.51907349560668, 0.48092650439331991, 0.14795436530724337, 0.20024251097936641, 0.001802466851171654, 14.907370177968431, 26.13077681324495, 18.504438924474965, 22.533708066738416},
    {26.553771254765028, -3.7537712547650259, 0.09101120545073231, -1.5804803381485324, 0.05935006603065468, 21.083019654202239, 32.024522855327803, 24.973688533807955, 28.133853975722086},
    {19.429164988501118, 1.9708350114988797, 0.143689625764235, 0.82826601379024434, 0.029105249765981684, 13.827895326973813, 25.030434650028415, 17.443778338210286, 21.414551638791941},
    {16.892624727338138, 1.8073752726618624, 0.098614663097163408, 0.73845119979868712, 0.015160899894080985, 11.402842888730572, 22.382406565945683, 15.247862444966531, 18.537387009709722},
    {18.643789740733869, -0.54378974073386843, 0.15307633736905255, -0.22714867197765318, 0.002413177894110048, 13.019581136187568, 24.267998345280162, 16.594579952191104, 20.692999529276626},
    {16.475895004033063, -2.1758950040330642, 0.087444001254560644, -0.88743826434910367, 0.019010547888843356, 11.014094395929561, 21.937695612136551, 14.927087652330925, 18.024702355735187},
    {23.764887721877237, 0.63511227812276294, 0.16199591759291893, 0.26680006323513722, 0.0035581201499038581, 18.118968091732263, 29.410807352022196, 21.65682064513059, 25.872954798623869},
    {23.893112252124951, -1.0931122521249492, 0.15584603988351245, -0.45869741820697346, 0.0099928590404660678, 18.262152992325792, 29.524071511924095, 21.825446777362483, 25.960777726887404},
    {18.707902005857729, 0.49209799414227157, 0.15191887165732162, 0.20538022638322628, 0.0019559056776371668, 13.086516919094741, 24.329287092620696, 16.666454327447106, 20.749349684268331},
    {18.707902005857729, -0.90790200585772707, 0.15191887165732162, -0.37963219782162866, 0.0066576761971439179, 13.086516919094741, 24.329287092620696, 16.666454327447106, 20.749349684268331},
    {14.873088375936632, 1.5269116240633656, 0.07186416503818302, 0.61290797871680558, 0.0074374643164062237, 9.4505545933909421, 20.295622158482303, 13.469018949997855, 16.277157801875386},
    {15.962996883042207, 1.3370031169577945, 0.077729237538419371, 0.53752835884044547, 0.0062465490626564474, 10.525647712775163, 21.400346053309235, 14.502755694261905, 17.423238071822489},
    {15.802716220232565, -0.60271622023256499, 0.075606182136912975, -0.2410115074236607, 0.0012290704928344565, 10.370725299448672, 21.234707141016436, 14.362555224549993, 17.242877215915115},
    {11.090464733629057, -0.69046473362905592, 0.20743395101546258, -0.29834944211223352, 0.0060200445232852159, 5.3352162089969379, 16.845713258261149, 8.705003790690153, 13.475925676567936},
    {10.532688027051497, -0.13268802705149618, 0.24790608089541277, -0.058763847852440224, 0.00029506268398590862, 4.6817790607527643, 16.383596993350206, 7.9248778226996368, 13.140498231403333},
    {10.785931474290736, 3.9140685257092636, 0.22887836296567662, 1.8130091678156302, 0.22548808588411767, 4.9798003537303348, 16.592062594851114, 8.2801986634853293, 13.291664285096118},
    {26.938444845508169, 5.4615551544918288, 0.091547984126098395, 2.4292788110715868, 0.12652759047145734, 21.466347602631586, 32.410542088384744, 25.353709357956905, 28.523180333059425},
    {28.813728600380994, 1.5862713996190054, 0.13001858460117205, 0.6583662578005478, 0.016529064015585033, 23.246036842708737, 34.381420358053248, 26.925149812387644, 30.702307388374336},
    {28.108493684018566, 5.7915063159814339, 0.10857019851975887, 2.6430166828453996, 0.17523755818869236, 22.593894017733625, 33.623093350303499, 26.382704644362548, 29.834282723674576},
    {26.088957332617063, -4.5889573326170616, 0.093703041444888224, -1.9812587613589281, 0.091864660045368418, 20.611460937110088, 31.566453728124024, 24.48567785205271, 27.692236813181403},
    {16.636175666842707, -1.1361756668427083, 0.091392673175642536, -0.45955342152163325, 0.0054645910850612935, 11.164467736607191, 22.107883597078207, 15.052785000011225, 18.219566333674177},
    {16.908652793619101, -1.7086527936191018, 0.099102984468249861, -0.69755997522169211, 0.013631758050965307, 11.417651018642115, 22.399654568596073, 15.259823262464588, 18.557482324773602},
    {15.610379424860993, -2.3103794248609915, 0.073632280846971918, -0.93674931367876069, 0.017513616454433844, 10.183375058546003, 21.037383791175962, 14.189142385515074, 17.031616464206895},
    {15.594351358580028, 3.6056486414199727, 0.073496042661803596, 1.4971456597936468, 0.042564153059258703, 10.167691332080363, 21.021011385079671, 14.174429750456488, 17.014272966703544},
    {27.787932358399278, -0.48793235839927651, 0.1016028239584697, -0.19784576906752521, 0.0011460301773783953, 22.290689663757085, 33.285175053041463, 26.118436753791769, 29.457427963006779},
    {27.130781640879739, -1.1307816408797404, 0.092755261959563171, -0.45770071971110177, 0.0055100422393738295, 21.655659099932453, 32.605904181827015, 25.535631124973513, 28.725932156785959},
    {29.140701152512666, 1.2592988474873332, 0.14281810056644337, 0.52503082053458272, 0.01178698338619754, 23.54156606398664, 34.739836241038688, 27.161344673863557, 31.120057631161767},
    {17.75814030651021, -1.9581403065102088, 0.13120415342038619, -0.81671596502329746, 0.02548634253466469, 12.187528618406123, 23.328751994614283, 15.860970596218412, 19.655310016801995},
    {20.855662887506945, -1.1556628875069455, 0.15333341398099273, -0.48444111549541768, 0.010924009976637901, 15.23082736353329, 26.480498411480585, 18.804733097932761, 22.906592677081115},
    {16.475895004033067, -1.4758950040330652, 0.087444001254560644, -0.59725882184596435, 0.0087464071227033782, 11.014094395929561, 21.937695612136551, 14.927087652330925, 18.024702355735187},
    {25.079189156916311, -3.6791891569163107, 0.11214757707243617, -1.5662158117187956, 0.073641114117381334, 19.555698794888386, 30.602679518944228, 23.325198247754518, 26.833180066078096}
};

// The document of an ANCOVA on mtcars against R at 1e-9 relative: every
// car's predicted value, residual, leverage, studentized residual, Cook's D
// and both pairs of limits, and the fit statistics; the document follows the
// schema, and the aliased column of the last cylinder level is marked.
TEST_F(FitHarnessStep, TheDocumentHoldsEveryDiagnosticAsRComputesIt) {
  const fs::path json = dir_ / "mtcars.json";
  std::vector<std::string> lines;
  ASSERT_EQ(run("--data " + csv("mtcars.csv", zav_test::kMtcars) + " --model \"mpg = wt cyl\" --class cyl --json " +
                    json.string(),
                &lines),
            0)
      << err();
  EXPECT_EQ(schema_violations(json), "");
  const nlohmann::json step = only_step(json);
  const auto rows = observation_rows(step);
  ASSERT_EQ(rows.size(), kMtcarsAncova.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("car " + std::to_string(i + 1));
    const Diagnostics& r = kMtcarsAncova[i];
    const auto& row = rows[i];
    expect_relative(row.at("Predicted"), r.predicted, "Predicted");
    expect_relative(row.at("Residual"), r.residual, "Residual");
    expect_relative(row.at("Leverage"), r.leverage, "Leverage");
    expect_relative(row.at("RStudent"), r.rstudent, "RStudent");
    expect_relative(row.at("CooksD"), r.cooks_d, "CooksD");
    expect_relative(row.at("LCL"), r.lcl, "LCL");
    expect_relative(row.at("UCL"), r.ucl, "UCL");
    expect_relative(row.at("LCLM"), r.lclm, "LCLM");
    expect_relative(row.at("UCLM"), r.uclm, "UCLM");
  }
  // R: s <- summary(f); c(nobs(f), f$df.residual, s$sigma^2, s$r.squared, s$adj.r.squared, s$sigma)
  //    sum((mtcars$mpg - mean(mtcars$mpg))^2)
  const nlohmann::json statistics = output_named(step, "graph", "DiagnosticsPanel")["statistics"];
  expect_relative(statistics["_NOBS"], 32, "_NOBS");
  expect_relative(statistics["_EDF"], 28, "_EDF");
  expect_relative(statistics["_MSE"], 6.537808845299204, "_MSE");
  expect_relative(statistics["_RSQUARE"], 0.83743252529692247, "_RSQUARE");
  expect_relative(statistics["_ADJRSQ"], 0.82001458157873564, "_ADJRSQ");
  expect_relative(statistics["_RMSE"], 2.5569139299748054, "_RMSE");
  expect_relative(statistics["_SST"], 1126.0471874999998, "_SST");
  // R gives the coefficient of the last level NA: it depends on the
  // intercept and the other levels.
  int aliased = 0;
  for (const std::string& line : lines)
    if (line.find("aliased") != std::string::npos) {
      ++aliased;
      EXPECT_EQ(line.substr(0, 4), "cyl8") << line;
    }
  EXPECT_EQ(aliased, 1);
  EXPECT_NE(err().find("NOTE: 32 observations read, all used."), std::string::npos) << err();
  // The estimates at full precision, the aliased column's 0 marked:
  // R: coef(lm(mpg ~ wt + relevel(factor(cyl), ref = "8"), mtcars))
  const nlohmann::json estimates = output_named(step, "data", "ParameterEstimates");
  const std::vector<std::tuple<std::string, double, double>> want = {
      {"Intercept", 27.9199343286415882, 0}, {"wt", -3.2056132561928647, 0}, {"cyl4", 6.0708596804908836, 0},
      {"cyl6", 1.8152772785195896, 0},       {"cyl8", 0, 1}};
  ASSERT_EQ(estimates["rows"].size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const nlohmann::json& row = estimates["rows"][i];
    EXPECT_EQ(row[0], std::get<0>(want[i]));
    if (std::get<1>(want[i]) == 0)
      EXPECT_EQ(row[1], 0.0);
    else
      EXPECT_NEAR(row[1].get<double>(), std::get<1>(want[i]), 1e-13 * std::fabs(std::get<1>(want[i]))) << row;
    EXPECT_EQ(row[2], std::get<2>(want[i])) << row;
  }
}

// Observations with a missing value or a weight that is not positive are
// left out and counted in the log (and the document's log); the rest are
// fitted as R fits them.
TEST_F(FitHarnessStep, TheLogCountsTheObservationsLeftOut) {
  const fs::path json = dir_ / "weighted.json";
  ASSERT_EQ(run("--data " +
                    csv("weighted.csv",
                        "y,x,w\n3.1,1,1\n.,2,1\n5.2,3,0\n6.1,.,1\n6.8,5,-1\n8.2,6,2\n8.9,7,1\n10.1,8,1\n9,9,1\n"
                        "4,10,.\n") +
                    " --model \"y = x\" --weight w --json " + json.string()),
            0)
      << err();
  const std::string said =
      "10 observations read, 5 used; left out: 2 with a missing value (response, regressor or CLASS variable), 3 with "
      "a weight or frequency that is missing or not positive.";
  EXPECT_NE(err().find("NOTE: " + said), std::string::npos) << err();
  const nlohmann::json step = only_step(json);
  bool logged = false;
  for (const nlohmann::json& e : step["log"]) logged = logged || (e["severity"] == "NOTE" && e["text"] == said);
  EXPECT_TRUE(logged) << step["log"];
  // R: d <- data.frame(y = c(3.1, 8.2, 8.9, 10.1, 9), x = c(1, 6, 7, 8, 9), w = c(1, 2, 1, 1, 1))
  //    f <- lm(y ~ x, d, weights = w); fitted(f); hatvalues(f)
  const double fitted[] = {3.5682403433476391, 7.7763948497854072, 8.6180257510729614, 9.4596566523605148,
                           10.301287553648068};
  const double hat[] = {0.85407725321888406, 0.33476394849785418, 0.18454935622317598, 0.25321888412017168,
                        0.37339055793991421};
  const auto rows = observation_rows(step);
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i < rows.size(); ++i) {
    expect_relative(rows[i].at("Predicted"), fitted[i], "Predicted " + std::to_string(i + 1));
    expect_relative(rows[i].at("Leverage"), hat[i], "Leverage " + std::to_string(i + 1));
  }
  // A frequency below 1 counts for no observation: it is left out and
  // counted, and has no row (the log said all were used, and it had one).
  const fs::path counted = dir_ / "counted.json";
  ASSERT_EQ(run("--data " + csv("counted.csv", "y,x,f\n3.1,1,1\n4.2,2,0.5\n5.2,3,2\n6.1,4,0.99\n6.8,5,1.5\n8.2,6,0\n") +
                    " --model \"y = x\" --freq f --json " + counted.string()),
            0)
      << err();
  EXPECT_NE(err().find("NOTE: 6 observations read, 3 used; left out: 0 with a missing value (response, regressor or "
                       "CLASS variable), 1 with a weight or frequency that is missing or not positive, 2 with a "
                       "frequency below 1."),
            std::string::npos)
      << err();
  EXPECT_EQ(observation_rows(only_step(counted)).size(), 3u);
}

// The document's estimates at full precision on problems whose normal
// equations lose digits: Longley's six regressors on their own scale and
// Wampler1's polynomial, against their exact solutions (certified_fits.h;
// Longley's agrees with the StRD's certified values to their 15 digits,
// Wampler1's are 1), to 1e-12 relative, and Norris, Pontius and Wampler3
// against their certified values; and none is aliased. A frequency-weighted fit against the
// reference package's estimates (recorded to 14 digits, income's to 12)
// and its error df, root MSE and adjusted R-square, which count each
// frequency as that many observations (certified_fits.h).
TEST_F(FitHarnessStep, TheDocumentHoldsTheEstimatesToTheirDigits) {
  std::string wampler1 = "y,x\n";
  for (long long x = 0; x <= 20; ++x)
    wampler1 += std::to_string(1 + x + x * x + x * x * x + x * x * x * x + x * x * x * x * x) + "," +
                std::to_string(x) + "\n";
  struct Case {
    const char* name;
    std::string csv;
    const char* model;
    std::vector<double> estimates;
    double tolerance;  // relative
    std::string options = "";
  };
  auto all = [](const auto& a) { return std::vector<double>(std::begin(a), std::end(a)); };
  const std::vector<Case> cases = {
      {"longley", fit_accuracy::kLongley, "y = x1 x2 x3 x4 x5 x6", all(fit_accuracy::kLongleyEstimates), 1e-12},
      {"wampler1", wampler1, "y = x x*x x*x*x x*x*x*x x*x*x*x*x", std::vector<double>(6, 1.0), 1e-12},
      {"norris", fit_accuracy::kNorris, "y = x", all(fit_accuracy::kNorrisEstimates), 1e-12},
      {"pontius", fit_accuracy::kPontius, "y = x x*x", all(fit_accuracy::kPontiusEstimates), 1e-12},
      {"wampler3", fit_accuracy::kWampler3, "y = x x*x x*x*x x*x*x*x x*x*x*x*x", std::vector<double>(6, 1.0), 1e-12},
      {"executions", fit_accuracy::kExecutions, fit_accuracy::kExecutionsModel,
       all(fit_accuracy::kExecutionsEstimates), 1e-11, " --freq fweight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path json = dir_ / (std::string(c.name) + ".json");
    ASSERT_EQ(run("--data " + csv(std::string(c.name) + ".csv", c.csv) + " --model \"" + c.model + "\"" + c.options +
                  " --json " + json.string()),
              0)
        << err();
    EXPECT_EQ(schema_violations(json), "");
    const nlohmann::json step = only_step(json);
    if (!c.options.empty()) {
      const nlohmann::json statistics = output_named(step, "graph", "DiagnosticsPanel")["statistics"];
      EXPECT_EQ(statistics["_EDF"], 26);
      EXPECT_LE(std::fabs(statistics["_RMSE"].get<double>() - fit_accuracy::kExecutionsRootMse),
                1e-12 * fit_accuracy::kExecutionsRootMse)
          << statistics["_RMSE"];
      EXPECT_LE(std::fabs(statistics["_ADJRSQ"].get<double>() - fit_accuracy::kExecutionsAdjRsquare),
                1e-12 * fit_accuracy::kExecutionsAdjRsquare)
          << statistics["_ADJRSQ"];
    }
    const nlohmann::json rows = output_named(step, "data", "ParameterEstimates")["rows"];
    ASSERT_EQ(rows.size(), c.estimates.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][2], 0) << "not aliased: " << rows[i];
      EXPECT_LE(std::fabs(rows[i][1].get<double>() - c.estimates[i]), c.tolerance * std::fabs(c.estimates[i]))
          << rows[i] << " against " << c.estimates[i];
    }
  }
}

// The StRD's Filip problem (powers 0 to 10 of x, nearly collinear) on x's
// own scale, with x's powers 3 and 5 again as z*z*z and z*z*z*z*z of a copy
// z of x: the sweep aliases the repeated powers, and the document and the
// printed estimates tell the rank of the statistics: _NPARM estimates, the
// rest marked aliased with estimate 0, and the error df the 82
// observations less _NPARM.
TEST_F(FitHarnessStep, AliasedPowersAreMarkedAtTheRankOfTheStatistics) {
  std::string model = "y =", power;
  for (int k = 1; k <= 10; ++k) {
    power += power.empty() ? "x" : "*x";
    model += " " + power;
    if (k == 3) model += " z*z*z";
  }
  model += " z*z*z*z*z";
  std::string filip_with_copy;
  {
    std::istringstream in(fit_accuracy::kFilip);
    for (std::string line; std::getline(in, line);)
      filip_with_copy += line + "," + (filip_with_copy.empty() ? "z" : line.substr(line.find(',') + 1)) + "\n";
  }
  const fs::path json = dir_ / "filip.json";
  std::vector<std::string> lines;
  const std::string data = csv("filip.csv", filip_with_copy);
  ASSERT_EQ(run("--data " + data + " --model \"" + model + "\" --json " + json.string(), &lines), 0) << err();
  EXPECT_EQ(schema_violations(json), "");
  const nlohmann::json step = only_step(json);
  const nlohmann::json statistics = output_named(step, "graph", "DiagnosticsPanel")["statistics"];
  const double parameters = statistics["_NPARM"].get<double>();
  EXPECT_EQ(parameters, 11) << "the sweep aliases the repeated powers";
  EXPECT_EQ(statistics["_EDF"].get<double>(), 82 - parameters);
  const nlohmann::json rows = output_named(step, "data", "ParameterEstimates")["rows"];
  ASSERT_EQ(rows.size(), 13u);
  double estimated = 0;
  for (const nlohmann::json& row : rows) {
    if (row[2] == 0) {
      ++estimated;
      EXPECT_NE(row[1], 0.0) << row;
    } else {
      EXPECT_EQ(row[1], 0.0) << row;
    }
  }
  EXPECT_EQ(estimated, parameters);
  int marked = 0;
  for (const std::string& line : lines) marked += line.find("aliased") != std::string::npos ? 1 : 0;
  EXPECT_EQ(marked, 13 - parameters) << "printed as aliased";
}

// --order sets the level order of the CLASS variables, and so the order of
// their design columns: by default the formatted order.
TEST_F(FitHarnessStep, OrderSetsTheLevelOrder) {
  // First appearance c, a, b; frequencies b 3, c 2, a 1.
  const std::string data = " --data " + csv("levels.csv", "y,g\n1,c\n2,a\n3,b\n4,b\n5,c\n6,b\n");
  struct Case {
    const char* order;
    std::vector<std::string> columns;
  };
  const std::vector<Case> cases = {
      {"", {"Intercept", "ga", "gb", "gc"}},
      {"--order formatted", {"Intercept", "ga", "gb", "gc"}},
      {"--order data", {"Intercept", "gc", "ga", "gb"}},
      {"--order freq", {"Intercept", "gb", "gc", "ga"}},
      {"--order internal", {"Intercept", "ga", "gb", "gc"}},
      {"--order D", {"Intercept", "gc", "ga", "gb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    std::vector<std::string> lines;
    ASSERT_EQ(run(data + " --model \"y = g\" --class g " + c.order + " --json " + (dir_ / "levels.json").string(),
                  &lines),
              0)
        << err();
    std::vector<std::string> columns;
    for (size_t i = 1; i < lines.size(); ++i) columns.push_back(lines[i].substr(0, lines[i].find(' ')));
    EXPECT_EQ(columns, c.columns);
  }
}

// Model texts the harness cannot read are refused before the step, naming
// the effect and what is wrong with it (they were fitted silently: "a(x"
// dropped x, "a((b))" dropped b, "a * x" and "()" made a design column
// without a name, "a*a" and "a(a)" made odd columns); a continuous variable
// crossed with itself is its square and is read.
TEST_F(FitHarnessStep, ModelTextsItCannotReadAreRefused) {
  const std::string data = " --data " + csv("two.csv", "y,x,a,b\n1,1,p,u\n2,2,q,v\n3,3,p,v\n4,5,q,u\n5,4,p,u\n");
  const std::string json = " --json " + (dir_ / "run.json").string();
  struct Case {
    const char* model;
    const char* said;  // empty: read and fitted
  };
  const std::vector<Case> cases = {
      {"y = a(x", "the model effect \"a(x\" cannot be read: a \"(\" without its \")\""},
      {"y = a((b))", "the model effect \"a((b))\" cannot be read: one pair of parentheses at most"},
      {"y = a * x", "the model effect \"*\" cannot be read: a \"*\" without a variable on each side"},
      {"y = ()", "the model effect \"()\" cannot be read: no variable before \"(\""},
      {"y = a*a", "the model effect \"a*a\" cannot be read: it names the CLASS variable a twice"},
      {"y = a(a)", "the model effect \"a(a)\" cannot be read: it names the CLASS variable a twice"},
      {"y = x) a", "the model effect \"x)\" cannot be read: a \")\" without its \"(\""},
      {"y = x*x x", ""},
      {"y = b(a) x", ""},
      {"y = a b a*b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string arguments = data + " --model \"" + c.model + "\" --class a b";
    if (*c.said == 0)
      EXPECT_EQ(run(arguments + json), 0) << err();
    else
      expect_refused(arguments, c.said);
  }
}

// A data set of no rows says so (it said that a CLASS variable has no level
// or a regressor no value, with no CLASS variable in the model).
TEST_F(FitHarnessStep, ADataSetWithoutRowsSaysSo) {
  const fs::path json = dir_ / "run.json";
  EXPECT_EQ(run("--data " + csv("empty.csv", "y,x\n") + " --model \"y = x\" --json " + json.string()), 1);
  EXPECT_NE(err().find("ERROR: the data set " + (dir_ / "empty.csv").string() + " has no rows."), std::string::npos)
      << err();
  EXPECT_EQ(err().find("CLASS"), std::string::npos) << err();
  ASSERT_TRUE(fs::exists(json));
  EXPECT_EQ(only_step(json)["log"].back()["text"], "the data set " + (dir_ / "empty.csv").string() + " has no rows.");
}

// The odds-ratio and effect steps refuse, with exit status 2 and before the
// step, a plotted column that is character and option values their usage
// rules out (they drew an empty graph with exit status 0, and read --style
// with atoi), and a fact beyond the range of a double (it ended the step
// with an overflow trap); what the usage allows is drawn.
TEST_F(FitHarnessStep, PlotStepsRefuseWhatTheirUsageRulesOut) {
  const std::string ratios = csv("ratios.csv", "OddsRatio,Lower,Upper,Effect\n1.5,1.1,2.0,a vs b\n0.7,0.5,0.9,c vs d\n");
  const std::string words = csv("words.csv", "OddsRatio,Lower,Upper,Effect\nhigh,1.1,2.0,a vs b\n");
  const std::string fit = csv("fit.csv", "x,y,l,u,t\n1,2,1.5,2.5,a\n2,3,2.4,3.6,b\n3,3.5,3,4,c\n4,5,4.2,5.8,d\n");
  const std::string obs = csv("obs.csv", "x,y,s,t\n1,2.2,2.1,a\n1.5,2.9,2.7,b\n2.5,4.1,4,c\n4,5.2,5,d\n");
  const std::string out = " --out " + (dir_ / "plots").string();
  const std::string effect = "--data " + fit + " --x x --y y --lower l --upper u" + out;
  struct Case {
    const char* step;
    std::string arguments;
    std::string said;  // empty: drawn
  };
  const std::vector<Case> cases = {
      {"oddsratio", "--data " + ratios + out + " --log 3", "--log 3 is no base it takes"},
      {"oddsratio", "--data " + ratios + out + " --log -1", "--log -1 is no base it takes"},
      {"oddsratio", "--data " + words + out, "the column OddsRatio of " + words + " is character"},
      {"oddsratio", "--data " + ratios + out + " --log 10", ""},
      {"oddsratio", "--data " + ratios + out + " --log 1", ""},
      {"effect", effect + " --style 0", "--style 0 is no style; it takes a whole number 1 to 10"},
      {"effect", effect + " --style 11", "--style 11 is no style"},
      {"effect", effect + " --style abc", "--style abc is no style"},
      {"effect", "--data " + fit + " --x x --y t" + out, "the column t of " + fit + " (--y) is character"},
      {"effect", effect + " --obs " + obs + " --smooth t", "the column t of " + obs + " (--smooth) is character"},
      {"effect", effect + " --obs " + obs + " --obs-y q", obs + " has no column q"},
      {"effect", effect + " --facts \"A=" + std::string(400, '7') + "\"", "--facts: the value of A is no finite number"},
      {"effect", effect + " --style 10", ""},
      {"effect", effect + " --facts \"A=1.5;B=text\"", ""},
      {"effect", "--data " + fit + " --x t --y y" + out, ""},  // a character x is a categorical axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.arguments.substr(0, 160));
    const bool drawn = c.said.empty();
    EXPECT_EQ(run_step(c.step, c.arguments), drawn ? 0 : 2) << err();
    if (!drawn) {
      EXPECT_NE(err().find(c.said), std::string::npos) << err();
    }
  }
}

// Observations over an effect plot without a smoother: the plot is drawn
// (the sanitizer build stopped on an invariant: the smoother's layer read
// an unnamed y column). What it draws: EffectPlot.ObservationsWithoutA...
TEST_F(FitHarnessStep, AnEffectPlotOfObservationsWithoutASmootherIsDrawn) {
  const std::string fit = csv("fit.csv", "x,y\n1,2\n2,3\n3,3.5\n4,5\n");
  const std::string obs = csv("obs.csv", "x,y,s\n1,2.2,2.1\n1.5,2.9,2.7\n2.5,4.1,4\n4,5.2,5\n");
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "with --smooth s" : "without --smooth");
    fs::remove_all(dir_ / "plots");
    ASSERT_EQ(run_step("effect", "--data " + fit + " --x x --y y --obs " + obs + (smooth ? " --smooth s" : "") +
                                     " --out " + (dir_ / "plots").string()),
              0)
        << err();
    EXPECT_EQ(err().find("invariant"), std::string::npos) << err();
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "plots"))
      pictures += entry.path().extension() == ".svg" || entry.path().extension() == ".png";
    EXPECT_EQ(pictures, 2) << "the plot's SVG and PNG";
  }
}

}  // namespace
