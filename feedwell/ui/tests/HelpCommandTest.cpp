/*
 * Runs HelpCommand with a look-up and an opener supplied by the test, so no real search or browser
 * takes part. The look-up answers late from a thread of its own, and the test pumps the event loop
 * until the command has dealt with the answer.
 */
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "feedwell/ui/HelpCommand.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

// The pause keeps the look-up unfinished after Start returns, so a second Start meets one still
// running.
std::future<std::wstring> LaterAnswer(std::wstring answer) {
  return std::async(std::launch::async, [answer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return answer;
  });
}

}  // namespace

TEST(HelpCommand, OpensTheFoundPageOnTheGuiThread) {
  wxFrame owner(nullptr, wxID_ANY, "owner");
  std::wstring opened;
  std::thread::id openedOn;
  HelpCommand help(&owner, [] { return LaterAnswer(L"https://docs.example.test/help.htm"); },
                   [&](const std::wstring& location) {
                     opened = location;
                     openedOn = std::this_thread::get_id();
                     return true;
                   });
  help.Start();
  help.Start();  // a second press while the look-up runs starts nothing more
  EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(L"https://docs.example.test/help.htm", opened);
  EXPECT_EQ(std::this_thread::get_id(), openedOn);
  EXPECT_FALSE(help.IsBusy());
}

TEST(HelpCommand, TellsWhenNoHelpIsFoundOrTheBrowserFails) {
  wxFrame owner(nullptr, wxID_ANY, "owner");
  const struct {
    const wchar_t* location;
    bool opens;
    const char* message;
  } cases[] = {{L"", true, "Could not locate help files"},
               {L"/opt/product/Language/en/Help/Docs/feedwell.htm", false, "Could not open web browser"}};
  for (const auto& c : cases) {
    int opens = 0;
    HelpCommand help(&owner, [&c] { return LaterAnswer(c.location); }, [&](const std::wstring&) {
      ++opens;
      return c.opens;
    });
    // The box comes up while events are pumped, so the pumping has to stand inside the macro,
    // where the expected dialog is answered.
    wxTEST_DIALOG(
        {
          help.Start();
          PumpUntil([&] { return !help.IsBusy(); });
        },
        wxExpectModal<wxMessageDialog>(wxOK).Describe(c.message));
    // The opener is expected once when the location has a first character and not at all
    // otherwise: a look-up without a result must not reach the browser.
    EXPECT_EQ(c.location[0] ? 1 : 0, opens) << c.message;
  }
}
