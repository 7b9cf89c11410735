// The simple peer of the idle benchmark: a window that does only what every window of the program
// must, a main loop woken ten times a second by the same timer that runs the poll, with nothing to
// do when it fires. What it costs is the floor that the toolkit and the machine set; the idle
// benchmark puts the program's figure against it, measured beside it in the same run.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "feedwell/ui/LoopTimer.h"

namespace {

constexpr int kTickMs = 100;

class PeerFrame : public wxFrame {
 public:
  PeerFrame() : wxFrame(nullptr, wxID_ANY, "Idle peer"), timer_([] {}) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Idle"), 0, wxALL, 8);
    sizer->Add(new wxButton(this, wxID_ANY, "Button"), 0, wxALL, 8);
    SetSizerAndFit(sizer);
    timer_.Start(kTickMs);
  }

 private:
  LoopTimer timer_;
};

class PeerApp : public wxApp {
 public:
  bool OnInit() override {
    SetExitOnFrameDelete(true);
    (new PeerFrame)->Show();
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(PeerApp);
