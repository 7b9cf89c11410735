#pragma once
// Helpers of window tests: pumping events until a condition holds, layout checks, screenshots.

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

// Every shown window below top that lies outside its parent's client area, is smaller than its best
// size or overlaps a shown sibling; one line per problem, empty when the layout is sound.
std::vector<std::string> FindLayoutProblems(wxWindow* top);

// Writes the window as it appears on the screen (with its frame) into a PNG file.
bool SaveScreenshot(wxWindow* window, const std::string& path);
// The folder that the test command collects screenshots in (created on first use).
std::string ScreenshotFolder();
