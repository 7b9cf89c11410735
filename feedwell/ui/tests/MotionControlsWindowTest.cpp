// The controls of the main window that follow the machine's state: they change once a tick at
// most, as the state is at the tick's end, and each change is drawn once; also while a pendant on
// the HTTP API jogs the Grbl 1.1 fake, each jog moving the machine, which the window shows (its
// state, its position, the controls that a moving machine does not take).
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/choice.h>

#include "feedwell/core/web/WebInterface.h"
#include "feedwell/ui/tests/MainWindowFixture.h"
#include "testing/LoopbackConnection.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

using namespace std::chrono_literals;

// What a control went through: the changes of its enabled state and the times GTK drew it.
class ControlWatch {
 public:
  explicit ControlWatch(wxWindow* control) : widget_(control->GetHandle()) {
    changed_ = g_signal_connect(widget_, "notify::sensitive", G_CALLBACK(&ControlWatch::OnChanged), this);
    drawn_ = g_signal_connect(widget_, "draw", G_CALLBACK(&ControlWatch::OnDrawn), this);
  }
  ~ControlWatch() {
    g_signal_handler_disconnect(widget_, changed_);
    g_signal_handler_disconnect(widget_, drawn_);
  }
  int Changes() const { return changes_; }
  int Draws() const { return draws_; }

 private:
  static void OnChanged(GtkWidget*, GParamSpec*, ControlWatch* watch) { ++watch->changes_; }
  static gboolean OnDrawn(GtkWidget*, cairo_t*, ControlWatch* watch) {
    ++watch->draws_;
    return FALSE;
  }

  GtkWidget* widget_;
  gulong changed_ = 0;
  gulong drawn_ = 0;
  int changes_ = 0;
  int draws_ = 0;
};

// The toolkit's animations on, whatever the desktop's settings say, as most desktops have them.
class AnimationsOn {
 public:
  AnimationsOn() {
    g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &before_, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
  }
  ~AnimationsOn() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", before_, nullptr); }

 private:
  gboolean before_ = TRUE;
};

using Kind = MachineStateKind;

// A state that came and went within the update of one tick (a report of a short jog and the report
// of rest after it, read together) was never one the user could act on: the controls stay as they
// were; the state at the tick's end is shown, changing each control once.
TEST_F(MainWindowTest, TheControlsShowTheStateAtTheEndOfEachTick) {
  Open();
  Report(Kind::Idle);
  ASSERT_TRUE(frame_->m_jogXPlusButton->IsEnabled());
  ASSERT_FALSE(frame_->m_abortButton->IsEnabled());
  ControlWatch jogButton(frame_->m_jogXPlusButton);
  ControlWatch abortButton(frame_->m_abortButton);
  fake_->OnUpdate = [&] {
    fake_->EmitState(Kind::Queue);
    fake_->EmitState(Kind::Idle);
  };
  frame_->OnTimer();
  EXPECT_EQ(0, jogButton.Changes());
  EXPECT_EQ(0, abortButton.Changes());
  EXPECT_TRUE(frame_->m_jogXPlusButton->IsEnabled());
  fake_->OnUpdate = [&] {
    fake_->EmitState(Kind::Queue);
    fake_->EmitState(Kind::Idle);
    fake_->EmitState(Kind::Queue);
  };
  frame_->OnTimer();
  EXPECT_EQ(1, jogButton.Changes());
  EXPECT_EQ(1, abortButton.Changes());
  EXPECT_FALSE(frame_->m_jogXPlusButton->IsEnabled());
  EXPECT_TRUE(frame_->m_abortButton->IsEnabled());
  EXPECT_EQ("Queue", frame_->m_statusLabel->GetLabel());
}

class PendantWindowTest : public GrblFakeWindowTest {
 protected:
  PendantWindowTest() {
    WebInterfaceSettings web;
    web.Address = "127.0.0.1";
    web.Port = 0;
    EXPECT_TRUE(app_->StartWebInterface(web));
    // Each jog takes the machine a while, as a machine that accelerates takes it.
    app_->SetJogStep(1.0f);
    EXPECT_TRUE(PumpUntil([&] { return Ready(); }, 30s)) << "the machine is connected and idle";
    SettleWindow(frame_);
  }

  struct Answers {
    int taken = 0;
    int refused = 0;
    int other = 0;
  };

  // A pendant that asks for a jog ten times a second, +X and -X in turn, while the window runs.
  Answers Pendant(int jogs) {
    const unsigned short port = app_->GetWebInterface()->Port();
    std::atomic<bool> done{false};
    std::future<Answers> pendant = std::async(std::launch::async, [&, port] {
      Answers answers;
      LoopbackConnection connection(port);
      const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < jogs; ++i, next += 100ms) {
        std::this_thread::sleep_until(next);
        const std::string body =
            i % 2 == 0 ? R"({"commandName": "JogXPositive"})" : R"({"commandName": "JogXNegative"})";
        connection.Send("POST /api/command HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
        const int status = StatusOf(connection.ReadResponse());
        ++(status == 200 ? answers.taken : status == 409 ? answers.refused : answers.other);
      }
      done = true;
      return answers;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60s));
    // The last jog's motion ends, and the window shows the machine at rest.
    EXPECT_TRUE(PumpUntil([&] { return Ready() && frame_->m_jogXPlusButton->IsEnabled(); }));
    PumpFor(500ms);
    return pendant.get();
  }
};

// Each jog moves the machine: the jog buttons are disabled while it moves and enabled once it is at
// rest, and each change is drawn once, not faded in over the frames of the theme's transition.
TEST_F(PendantWindowTest, EachChangeOfTheMotionControlsIsDrawnOnce) {
  AnimationsOn animations;
  ControlWatch jogButton(frame_->m_jogXPlusButton);
  const Answers answers = Pendant(30);
  EXPECT_EQ(0, answers.other);
  ASSERT_GE(answers.taken, 3) << "refused: " << answers.refused;
  // The machine's motion is shown: disabled and enabled again for each jog that a report saw moving
  // (one that ended before the next report shows only in the position), never more.
  EXPECT_GE(jogButton.Changes(), 2);
  EXPECT_LE(jogButton.Changes(), 2 * answers.taken);
  // A change is drawn in one frame, or two when its frame meets another change.
  EXPECT_LE(jogButton.Draws(), 2 * jogButton.Changes() + 2)
      << jogButton.Changes() << " changes for " << answers.taken << " jogs taken";
}

// A change of the motion controls draws those controls alone: GTK lays out again what holds them,
// but no control that stayed as it was is drawn again, neither beside them on the Jog page nor
// outside the pages, beside the state and ABORT!, which change too.
TEST_F(PendantWindowTest, AJogDrawsNoControlThatStaysAsItWas) {
  AnimationsOn animations;
  ControlWatch jogButton(frame_->m_jogXPlusButton);
  ControlWatch stepChoice(frame_->m_jogStepChoice);
  ControlWatch browseButton(frame_->m_browseButton);
  const Answers answers = Pendant(30);
  EXPECT_EQ(0, answers.other);
  ASSERT_GE(jogButton.Changes(), 2) << "taken: " << answers.taken << ", refused: " << answers.refused;
  for (const auto& [name, watch] : {std::pair{"the jog step", &stepChoice}, std::pair{"\"...\"", &browseButton}})
    EXPECT_EQ(0, watch->Draws()) << name << " drawn again over " << jogButton.Changes() << " changes of a jog button";
}

}  // namespace
