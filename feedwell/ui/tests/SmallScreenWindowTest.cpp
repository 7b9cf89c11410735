// The main window and its boxes on a screen of 1024 x 768 (this program's private display): the
// longest texts the window is given move no control and cut no label, and a box that many notices
// wait for stays on the screen.
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/gdicmn.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include "feedwell/ui/tests/MainWindowFixture.h"
#include "testing/RunCommand.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using namespace std::chrono_literals;
using Kind = MachineStateKind;

// Every window below top with its place: no text may change one.
void CollectRects(wxWindow* top, std::map<wxWindow*, wxRect>& rects) {
  for (wxWindow* child : top->GetChildren()) {
    if (child->IsTopLevel()) continue;
    rects[child] = child->GetRect();
    CollectRects(child, rects);
  }
}

// A tooltip wraps the whole text into lines of its own; what it says, without the breaks and spaces.
std::string Squeezed(const wxString& text) {
  wxString squeezed = text;
  squeezed.Replace("\n", "");
  squeezed.Replace(" ", "");
  return squeezed.utf8_string();
}

class SmallScreenWindowTest : public MainWindowTest {
 protected:
  // Nothing has moved since the window was opened, and every label fits, on both pages.
  void ExpectTheLayoutAsItWas(const std::string& after) {
    SCOPED_TRACE(after);
    for (int page : {1, 0}) {
      frame_->m_notebook->SetSelection(page);
      SettleWindow(frame_);
      EXPECT_EQ(size_, frame_->GetSize());
      std::map<wxWindow*, wxRect> now;
      CollectRects(frame_, now);
      for (const auto& [window, rect] : rects_) {
        if (window->GetParent() == frame_->m_notebook && window != frame_->m_notebook->GetCurrentPage()) continue;
        EXPECT_EQ(rect, now[window]) << window->GetClassInfo()->GetClassName() << " '"
                                     << window->GetLabel().utf8_string() << "'";
      }
      for (const std::string& problem : FindLayoutProblems(frame_)) ADD_FAILURE() << problem;
      for (const std::string& problem : FindCutLabels(frame_)) ADD_FAILURE() << problem;
    }
  }

  void NoteTheLayout() {
    SettleWindow(frame_);
    size_ = frame_->GetSize();
    CollectRects(frame_, rects_);
  }

  wxSize size_;
  std::map<wxWindow*, wxRect> rects_;
};

TEST_F(SmallScreenWindowTest, TheWindowFitsTheScreenAndNoTextMovesOrCutsAControl) {
  const std::string longPort = "Arduino (www.arduino.cc) Arduino Mega 2560 (serial 75833353035351F0E1A1)";
  Open("DefaultComPort=0\nDefaultComPortName=" + longPort, kMachineFile,
       {{longPort, 0, "/dev/ttyACM0"}, {"USB Serial", 1, "/dev/ttyUSB1"}});
  Report(Kind::Idle);
  SettleWindow(frame_);
  const wxRect place = frame_->GetScreenRect();
  EXPECT_TRUE(wxGetClientDisplayRect().Contains(place))
      << "the window lies at " << place.x << "," << place.y << " " << place.width << "x" << place.height;
  for (int page : {1, 0}) {
    frame_->m_notebook->SetSelection(page);
    SettleWindow(frame_);
    for (const std::string& problem : FindCutLabels(frame_)) ADD_FAILURE() << problem;
  }
  NoteTheLayout();
  EXPECT_EQ(Squeezed(longPort), Squeezed(frame_->m_portChoice->GetToolTipText())) << "the whole name is the tooltip";

  const std::string noWelcome =
      "The machine on /dev/ttyACM0 answers, but sent no welcome line within 5 seconds of its reset; it is reset "
      "again";
  fake_->EmitConnected(false);
  fake_->EmitConnectionNotice(noWelcome);
  EXPECT_EQ(noWelcome, frame_->m_statusLabel->GetLabel().utf8_string());
  ExpectTheLayoutAsItWas("the status line says that no welcome line came");

  fake_->EmitGreeting(Kind::Idle);
  fake_->EmitAlarm("home the machine or send $X to unlock it");
  fake_->EmitState(Kind::Alarm);
  EXPECT_EQ("Alarm: home the machine or send $X to unlock it", frame_->m_statusLabel->GetLabel().utf8_string());
  ExpectTheLayoutAsItWas("an alarm and what it waits for");

  const std::string longest = "The machine on /dev/serial/by-id/usb-Arduino__www.arduino.cc__0042_75833353035351F0E1A1-if00"
                              " answers, but sent no welcome line within 5 seconds of its reset; it is reset again, "
                              "and again, and again, until it greets as a Grbl board does once it has started";
  fake_->EmitConnected(false);
  fake_->EmitConnectionNotice(longest);
  EXPECT_EQ(Squeezed(longest), Squeezed(frame_->m_statusLabel->GetToolTipText())) << "a text cut short is whole in the tooltip";
  ExpectTheLayoutAsItWas("a status text longer than its lines");
  fake_->EmitGreeting(Kind::Idle);

  const std::string name = "/home/user/jobs/" + std::string(300, 'n') + " & the last part of a long name.nc";
  app_->AddToolpath(name, "G0 X1\n");
  EXPECT_EQ(Squeezed(std::string(300, 'n') + " & the last part of a long name.nc"),
            Squeezed(frame_->m_toolpathLabel->GetToolTipText()));
  EXPECT_LT(frame_->GetTitle().length(), 150u) << "the title names the job within a bound";
  ExpectTheLayoutAsItWas("a job of a long name");
  bool failed = false;
  const boost::signals2::scoped_connection failing = app_->ToolpathLoadFailed.connect([&] { failed = true; });
  app_->LoadToolpathFile("missing.nc", home_.Native() + "/missing.nc");
  // The load fails on its thread, and the window is told at a later tick.
  ASSERT_TRUE(PumpUntil([&] { return failed; }));
  ExpectTheLayoutAsItWas("a failed load beside the long name");
  fake_->EmitConnected(false);
  fake_->EmitConnectionNotice(noWelcome);
  EXPECT_TRUE(SaveScreenshot(frame_, ScreenshotFolder() + "/main-small-screen-long-texts.png"));
  fake_->EmitGreeting(Kind::Idle);

  fake_->EmitMachinePosition(-12345.678, 99999.999, -500.25);
  fake_->EmitFeedOverride(100, 200);
  fake_->EmitSpindleOverride(100, 10);
  for (const auto& [remaining, total] : std::vector<std::pair<int, int>>{{1000, 1000}, {999, 1000}, {1, 1000}}) {
    fake_->EmitProgress(remaining, total);
    frame_->OnTimer();
    ExpectTheLayoutAsItWas("progress " + std::to_string(remaining) + " of " + std::to_string(total) + ": " +
                           frame_->m_remainingValue->GetLabel().utf8_string());
  }
}

// Answers each error box as a user does, once it shows, and notes its text and where it lay.
class MeasuresTheBoxes : public wxModalDialogHook {
 public:
  MeasuresTheBoxes() { Register(); }
  ~MeasuresTheBoxes() override { Unregister(); }

  struct Box {
    wxString text;
    wxRect place;
  };
  std::vector<Box> boxes;
  // Runs inside the first box's Enter, before it shows: what comes while it is open.
  std::function<void()> whileTheFirstIsOpen;

 protected:
  int Enter(wxDialog* dialog) override {
    if (dialog->GetTitle() != "Feedwell") return wxID_NONE;
    const std::size_t index = boxes.size();
    boxes.push_back({static_cast<wxMessageDialog*>(dialog)->GetMessage(), wxRect()});
    measuring_.push_back(std::async(std::launch::async, [this, index] {
      const std::string window = FindShownWindow("Feedwell");
      std::string geometry;
      EXPECT_EQ(0, RunCommand("xdotool getwindowgeometry --shell " + window, geometry)) << geometry;
      std::istringstream lines(geometry);
      std::map<std::string, int> values;
      for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
      }
      const std::lock_guard<std::mutex> lock(placesMutex_);
      places_[index] = wxRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
      EXPECT_TRUE(SendKeysTo("Feedwell", "Return"));
    }));
    if (index == 0 && whileTheFirstIsOpen) whileTheFirstIsOpen();
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 public:
  // Once every box has been answered.
  void Collect() {
    for (auto& measuring : measuring_) measuring.get();
    for (const auto& [index, place] : places_) boxes[index].place = place;
  }

 private:
  std::vector<std::future<void>> measuring_;
  // Written by the measuring threads, which run at once for boxes that follow each other.
  std::mutex placesMutex_;
  std::map<std::size_t, wxRect> places_;
};

TEST_F(SmallScreenWindowTest, ManyNoticesWhileABoxIsOpenMakeOneBoxThatFitsTheScreen) {
  Open("CutImmediately=1");
  unexpected_.allowed.push_back("Feedwell");
  // The machine runs: each job that arrives waits for it to stop, and replaces the one that waited.
  Report(Kind::Run);
  app_->AddToolpath("waiting.nc", "G0 X1\n");
  MeasuresTheBoxes measures;
  measures.whileTheFirstIsOpen = [&] {
    for (int job = 0; job < 40; ++job)
      app_->AddToolpath("upload-" + std::to_string(job) + "-" + std::string(240, 'x') + ".nc", "G0 X1\n");
    for (int again = 0; again < 5; ++again) app_->ErrorMessage(L"The homing cycle was not started: a job is running.");
    for (int refusal = 0; refusal < 30; ++refusal)
      fake_->EmitCommandRefused("The machine refused \"G1 X" + std::to_string(refusal) +
                                "\": error:15 (Travel exceeded: the jog target exceeds the machine's travel).");
  };
  app_->AddToolpath("first.nc", "G0 X1\n");
  ASSERT_TRUE(PumpUntil([&] { return measures.boxes.size() >= 2; }, 30s)) << measures.boxes.size();
  PumpFor(1s);
  measures.Collect();
  ASSERT_EQ(2u, measures.boxes.size()) << "the notices that waited show together in one box";
  const wxRect screen = wxGetClientDisplayRect();
  for (const MeasuresTheBoxes::Box& box : measures.boxes) {
    SCOPED_TRACE(box.text.utf8_string());
    EXPECT_GT(box.place.height, 0);
    EXPECT_TRUE(screen.Contains(box.place)) << "the box lies at " << box.place.x << "," << box.place.y << " "
                                            << box.place.width << "x" << box.place.height;
  }
  const std::string text = measures.boxes[1].text.utf8_string();
  EXPECT_NE(std::string::npos, text.find("40 jobs were replaced before they ran; the log names them.")) << text;
  EXPECT_NE(std::string::npos, text.find("The homing cycle was not started: a job is running. (5 times)")) << text;
  EXPECT_NE(std::string::npos, text.find("more notices.")) << "the refusals that find no room are counted";
}

}  // namespace
