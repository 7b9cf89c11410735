/*
 * Plays a motion controller that answers each non-empty line with one JSON reply built from state
 * the lines themselves change. OnLine offers a line to Parse first, which runs G-code through
 * Execute, stores origins or answers a query; what Parse declines is matched as a status or axis
 * group request, or else echoed. Lengths are kept in millimetres and converted where they are read
 * or told. mutex_ guards this state against the test's thread; the private helpers that use the
 * state take no lock, so their caller must hold it.
 */
#include "testing/TinyGFake.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Fixed(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  return std::string(text, written.ptr);
}

}  // namespace

TinyGFake::TinyGFake()
    : PseudoTerminalMachine(kReceiveBuffer, std::chrono::milliseconds(2)),
      statusReport_(R"("posx":0.000,"posy":0.000,"posz":0.000,"mpox":0.000,"mpoy":0.000,)"
                    R"("mpoz":0.000,"stat":1)"),
      travelMax_{{'x', 300}, {'y', 200}, {'z', 75}} {
  Start();
}

// Stopped here, while the members and overrides of this class still exist; in the base destructor
// they would be gone.
TinyGFake::~TinyGFake() { Stop(); }

void TinyGFake::SetStatusReport(const std::string& members) {
  std::lock_guard<std::mutex> lock(mutex_);
  statusReport_ = members;
}

void TinyGFake::SetTravelMax(char axis, int millimetres) {
  std::lock_guard<std::mutex> lock(mutex_);
  travelMax_[axis] = millimetres;
}

void TinyGFake::TellCoordinateSystem(std::optional<int> coor) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Even an empty value fills the outer optional: "tell nothing" is thus distinct from "never
  // set", which falls back on the parser.
  toldCoordinateSystem_ = coor;
}

std::optional<int> TinyGFake::CoordinateSystemTold() const {
  return toldCoordinateSystem_ ? *toldCoordinateSystem_ : std::optional<int>(parser_.CoordinateSystem);
}

bool TinyGFake::IsRealtime(char byte) const {
  return byte == '!' || byte == '~' || byte == '%' || byte == '\x18';
}

void TinyGFake::OnRealtime(char) {}

void TinyGFake::Reply(const std::string& result) {
  // The footer's third number is the length of the result: {"gc":"g0"} has 11 characters and gives
  // [1,0,11,4321].
  Send(R"({"r":)" + result + R"(,"f":[1,0,)" + std::to_string(result.size()) + ",4321]}\n");
}

void TinyGFake::OnLine(const std::string& line) {
  if (line.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (const std::optional<std::string> result = Parse(line)) {
    Reply(*result);
    return;
  }
  if (line == R"({"sr":""})") {
    const std::optional<int> coor = CoordinateSystemTold();
    const std::string told = coor ? R"("coor":)" + std::to_string(*coor) : "";
    // The comma goes in only when both parts have text; an empty report with system 1 gives
    // {"sr":{"coor":1}}.
    Reply(R"({"sr":{)" + statusReport_ + (statusReport_.empty() || told.empty() ? "" : ",") + told + "}}");
    return;
  }
  for (const auto& [axis, travel] : travelMax_) {
    if (line != std::string(R"({")") + axis + R"(":""})") continue;
    Reply(std::string(R"({")") + axis +
          R"(":{"am":1,"vm":16000,"fr":16000,"tn":0,"tm":)" + std::to_string(travel) +
          R"(,"jm":5000,"jh":10000,"jd":0.05,"sn":1,"sx":0,"sv":500,"lv":100,"lb":4,"zb":2}})");
    return;
  }
  Reply(line);
}

std::optional<std::string> TinyGFake::Parse(const std::string& line) {
  rapidjson::Document document;
  document.Parse(line.c_str(), line.size());
  if (document.HasParseError() || !document.IsObject() || document.MemberCount() != 1) return std::nullopt;
  const auto& member = *document.MemberBegin();
  const std::string name = Lower(member.name.GetString());
  const rapidjson::Value& value = member.value;
  if (name == "gc" && value.IsString()) {
    Execute(value.GetString());
    return line;
  }
  if ((name == "unit" || name == "dist" || name == "momo" || name == "feed" || name == "frmo") && value.IsString() &&
      value.GetStringLength() == 0) {
    return "{\"" + name + "\":" + ModalValue(name) + "}";
  }
  if (name == "coor" && value.IsString() && value.GetStringLength() == 0) {
    const std::optional<int> coor = CoordinateSystemTold();
    if (!coor) return std::nullopt;
    return R"({"coor":)" + std::to_string(*coor) + "}";
  }
  if (name == "g92" && value.IsString() && value.GetStringLength() == 0) {
    std::string offset;
    for (size_t axis = 0; axis < 3; ++axis) {
      // In inches an offset of 25.4 is told as 1.000.
      offset += std::string(offset.empty() ? "" : ",") + "\"" + "xyz"[axis] + "\":" +
                Fixed(parser_.Inches ? g92_[axis] / 25.4 : g92_[axis]);
    }
    return R"({"g92":{)" + offset + "}}";
  }
  // The names g54 to g59 map to indexes 0 to 5; an axis left out of the object keeps its origin.
  if (name.size() == 3 && name[0] == 'g' && name[1] == '5' && name[2] >= '4' && name[2] <= '9' && value.IsObject()) {
    std::array<double, 3>& origin = origins_[static_cast<size_t>(name[2] - '4')];
    for (const auto& axis : value.GetObject()) {
      const std::string letter = Lower(axis.name.GetString());
      if (letter.size() != 1 || letter[0] < 'x' || letter[0] > 'z' || !axis.value.IsNumber()) continue;
      origin[static_cast<size_t>(letter[0] - 'x')] = parser_.Millimetres(axis.value.GetDouble());
    }
    return line;
  }
  return std::nullopt;
}

void TinyGFake::Execute(const std::string& block) {
  std::vector<double> g;
  std::map<char, double> words;
  // Collects letter and number pairs and steps over anything else by one character: "G1 X-2.5F100"
  // gives g = {1}, X = -2.5 and F = 100. A repeated letter other than G keeps its last value.
  for (size_t i = 0; i < block.size();) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(block[i])));
    double value = 0;
    const auto parsed = std::from_chars(block.data() + i + 1, block.data() + block.size(), value);
    if (!std::isalpha(static_cast<unsigned char>(letter)) || parsed.ec != std::errc()) {
      ++i;
      continue;
    }
    i = static_cast<size_t>(parsed.ptr - block.data());
    if (letter == 'G') {
      g.push_back(value);
    } else {
      words[letter] = value;
    }
  }
  // The codes go in before F and the axis words are converted, so a unit change holds for its
  // whole block wherever it stands.
  for (double code : g) parser_.Take(code);
  if (words.count('F')) parser_.FeedMillimetres = parser_.Millimetres(words['F']);
  const auto has = [&](double code) { return std::find(g.begin(), g.end(), code) != g.end(); };
  const bool setsPosition = has(28.3);
  const bool machineCoordinates = has(53);
  if (has(92.1)) g92_ = {};
  const bool setsOffset = has(92);
  // Past 1 the motion mode moves no axis; G28.3 and G92 still work, as they set values without
  // moving.
  if (!setsPosition && !setsOffset && parser_.Motion > 1) return;
  const std::array<double, 3>& origin = origins_[static_cast<size_t>(parser_.CoordinateSystem - 1)];
  const char kLetters[] = {'X', 'Y', 'Z'};
  for (size_t axis = 0; axis < 3; ++axis) {
    const auto found = words.find(kLetters[axis]);
    if (found == words.end()) continue;
    const double millimetres = parser_.Millimetres(found->second);
    if (setsOffset) {
      // Chosen so that the axis now reads the given value: at machine 30 with origin 10, X5 stores
      // 15, and WorkPosition gives 30 - 10 - 15 = 5.
      g92_[axis] = machine_[axis] - origin[axis] - millimetres;
    } else if (setsPosition || machineCoordinates) {
      // Taken as a machine coordinate, so neither origin nor offset is added, and G53 ignores the
      // incremental mode.
      machine_[axis] = millimetres;
    } else {
      // The reverse of WorkPosition in absolute mode: X5 with origin 10 and offset 15 goes to 30.
      machine_[axis] = parser_.Incremental ? machine_[axis] + millimetres : millimetres + origin[axis] + g92_[axis];
    }
  }
}

std::string TinyGFake::ModalValue(const std::string& name) const {
  if (name == "unit") return parser_.Inches ? "0" : "1";
  if (name == "dist") return parser_.Incremental ? "1" : "0";
  if (name == "frmo") return parser_.InverseTime ? "1" : "0";
  if (name == "feed") return Fixed(parser_.Inches ? parser_.FeedMillimetres / 25.4 : parser_.FeedMillimetres);
  // Only "momo" is left here; motion code 80 is told as 4, the others as their whole number.
  return parser_.Motion == 80 ? "4" : std::to_string(static_cast<int>(parser_.Motion));
}

std::array<double, 3> TinyGFake::MachinePosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return machine_;
}

std::array<double, 3> TinyGFake::WorkPosition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::array<double, 3>& origin = origins_[static_cast<size_t>(parser_.CoordinateSystem - 1)];
  std::array<double, 3> work{};
  for (size_t axis = 0; axis < 3; ++axis) work[axis] = machine_[axis] - origin[axis] - g92_[axis];
  return work;
}

std::string TinyGFake::ModalState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string state;
  for (const char* name : {"unit", "dist", "momo", "feed", "frmo"}) {
    state += (state.empty() ? "" : " ") + std::string(name) + " " + ModalValue(name);
  }
  return state;
}
