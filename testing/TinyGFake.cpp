#include "testing/TinyGFake.h"

TinyGFake::TinyGFake()
    : PseudoTerminalMachine(kReceiveBuffer, std::chrono::milliseconds(2)),
      statusReport_(R"("posx":0.000,"posy":0.000,"posz":0.000,"mpox":0.000,"mpoy":0.000,)"
                    R"("mpoz":0.000,"coor":1,"stat":1)"),
      travelMax_{{'x', 300}, {'y', 200}, {'z', 75}} {
  Start();
}

TinyGFake::~TinyGFake() { Stop(); }

void TinyGFake::SetStatusReport(const std::string& members) {
  std::lock_guard<std::mutex> lock(mutex_);
  statusReport_ = members;
}

void TinyGFake::SetTravelMax(char axis, int millimetres) {
  std::lock_guard<std::mutex> lock(mutex_);
  travelMax_[axis] = millimetres;
}

bool TinyGFake::IsRealtime(char byte) const {
  return byte == '!' || byte == '~' || byte == '%' || byte == '\x18';
}

void TinyGFake::OnRealtime(char) {}

void TinyGFake::Reply(const std::string& result) {
  Send(R"({"r":)" + result + R"(,"f":[1,0,)" + std::to_string(result.size()) + ",4321]}\n");
}

void TinyGFake::OnLine(const std::string& line) {
  if (line.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (line == R"({"sr":""})") {
    Reply(R"({"sr":{)" + statusReport_ + "}}");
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
