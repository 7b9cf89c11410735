#pragma once
// Helpers of window tests: pumping events until a condition holds, layout checks, screenshots.
// Their limits and pauses are a plain build's, allowed for this build (testing/Slowdown.h).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

// Processes pending events (timers included) until the condition holds or the limit passes.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Processes pending events for a while: for things that must *not* happen.
void PumpFor(std::chrono::milliseconds duration);
// Lets a newly shown window be mapped, laid out and painted.
void SettleWindow(wxWindow* window);

// Input through the X server, as a user gives it (xdotool). Each returns once the server holds the
// input; the window sees it when events are next processed. False when xdotool failed.
bool SendClick(wxWindow* window);             // a left click at the window's centre
bool SendClickAt(wxWindow* window, int x, int y);  // at a point in the window's own coordinates
bool SendKeys(const std::string& keys);       // key names, such as "Return" or "ctrl+q"
bool SendText(const std::string& text);       // typed character by character
// Activates the top-level window of that title once it is shown, then types the keys into it.
bool SendKeysTo(const std::string& title, const std::string& keys);
// The names of the keys that the X server holds down now (any thread). The display outlives the
// programs that a test starts: a key left down there repeats into the next one's windows.
std::vector<std::string> KeysHeldDown();
// Waits until a top-level window of that title is shown (of any process on the display).
bool WaitForWindow(const std::string& title);
// The same, giving the window's id as xdotool names it; empty when none showed within 20 s.
std::string FindShownWindow(const std::string& title);
// The titles of the windows that the window manager stacks, bottom first (any thread).
std::vector<std::string> StackedWindowTitles();

// Every shown window below top that lies outside its parent's client area, is smaller than its best
// size or overlaps a shown sibling; one line per problem, empty when the layout is sound.
std::vector<std::string> FindLayoutProblems(wxWindow* top);

// Every shown control below top whose label GTK lays out wider or higher than the room it gives
// the control: static texts, the labels of buttons, toggle buttons and group boxes, a choice's
// chosen entry and a notebook's tabs, as they are shown. One line per problem, empty when all fit.
std::vector<std::string> FindCutLabels(wxWindow* top);

// Writes the window as it appears on the screen (with its frame) into a PNG file.
bool SaveScreenshot(wxWindow* window, const std::string& path);
// The folder that the test command collects screenshots in (created on first use).
std::string ScreenshotFolder();
