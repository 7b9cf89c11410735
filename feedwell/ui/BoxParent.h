#pragma once
// The parent of a message box that a window opens. The console and the drive-to dialog stay on top
// of other windows: a box that belongs to the window below them would open behind them, where its
// nested loop holds the program while nobody sees it.

class wxWindow;

// A shown dialog of the window's top-level window that stays on top, or else the window itself.
wxWindow* BoxParent(wxWindow* window);
