#include "feedwell/ui/WindowSizing.h"

#include <algorithm>
#include <functional>

#include <gtk/gtk.h>
#include <wx/bookctrl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/toplevel.h>

namespace {

wxSize Larger(const wxSize& a, const wxSize& b) { return wxSize(std::max(a.x, b.x), std::max(a.y, b.y)); }

// Controls must get their best size. Containers (panels, books) need not: the best size of a
// container with proportional sizers is inflated by the proportions, while what counts is that every
// control inside gets its own. A static box is a control: its label must not be cut.
bool IsControl(wxWindow* window) {
  return window->GetChildren().empty() || window->IsKindOf(wxCLASSINFO(wxStaticBox));
}

// True when every shown window below parent lies inside its parent's client area and every control
// has at least its best size. A book's pages are each laid out at the book's page area, whether
// shown or not: GTK sizes a hidden page only when it is shown.
bool ChildrenFit(wxWindow* parent) {
  const wxSize client = parent->GetClientSize();
  const bool book = parent->IsKindOf(wxCLASSINFO(wxBookCtrlBase));
  for (wxWindow* child : parent->GetChildren()) {
    if (child->IsTopLevel()) continue;
    if (book) {
      child->SetSize(client);
      child->Layout();
    } else {
      if (!child->IsShown()) continue;
      const wxRect rect = child->GetRect();
      const wxSize best = child->GetBestSize();
      if (rect.x < 0 || rect.y < 0 || rect.GetRight() >= client.x || rect.GetBottom() >= client.y) return false;
      if (IsControl(child) && (rect.width < best.x || rect.height < best.y)) return false;
    }
    if (!ChildrenFit(child)) return false;
  }
  return true;
}

bool FitsAt(wxTopLevelWindow* window, const wxSize& size) {
  window->SetSize(size);
  window->Layout();
  return ChildrenFit(window);
}

// The smallest value in [low, high] for which fits holds, assuming that larger values fit too.
int Smallest(int low, int high, const std::function<bool(int)>& fits) {
  if (fits(low)) return low;
  if (!fits(high)) return high;
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

// The box sizers' proportions were designed for smaller controls: their ratios would ask for far more
// room than the controls need. Search the smallest size in which every control gets its best size.
wxSize Needed(wxTopLevelWindow* window, const wxSize& start) {
  if (!window->GetSizer()) return start;
  constexpr int kLargest = 4000;
  const wxSize saved = window->GetSize();
  // Earlier limits would clamp the trial sizes.
  window->SetSizeHints(wxDefaultSize, wxDefaultSize);
  const int width = Smallest(start.x, kLargest, [&](int x) { return FitsAt(window, wxSize(x, kLargest)); });
  const int height = Smallest(start.y, kLargest, [&](int y) { return FitsAt(window, wxSize(width, y)); });
  window->SetSize(saved);
  // Before a window is mapped, GTK's frames and notebook borders are estimates; leave a few pixels
  // where the window had to grow, so that the real ones fit too.
  constexpr int kSlack = 8;
  return wxSize(width > start.x ? width + kSlack : width, height > start.y ? height + kSlack : height);
}

}  // namespace

void FixWindowSize(wxTopLevelWindow* window, const wxSize& designed) {
  const wxSize size = Needed(window, designed);
  window->SetSizeHints(size, size);
  window->SetSize(size);
  window->Layout();
}

void LimitWindowSize(wxTopLevelWindow* window, const wxSize& minimum, const wxSize& maximum) {
  const wxSize low = Needed(window, minimum);
  // wxDefaultSize as the maximum means no maximum.
  const bool unbounded = maximum == wxDefaultSize;
  const wxSize high = unbounded ? wxDefaultSize : Larger(maximum, low);
  window->SetSizeHints(low, high);
  const wxSize current = window->GetSize();
  const wxSize top = unbounded ? Larger(current, low) : high;
  window->SetSize(wxSize(std::clamp(current.x, low.x, top.x), std::clamp(current.y, low.y, top.y)));
  window->Layout();
}

void SetClientSizeAtLeast(wxTopLevelWindow* window, const wxSize& client) {
  window->SetClientSize(client);
  const wxSize low = window->GetMinSize();
  const wxSize now = window->GetSize();
  if (now.x < low.x || now.y < low.y) window->SetSize(Larger(now, low));
  window->Layout();
}

void RealizeAtItsSize(wxTopLevelWindow* window) {
  // GTK gives a window that it realizes before any allocation the size that the window asked for.
  gtk_widget_realize(window->GetHandle());
}

void SetSpinControlChars(wxSpinCtrlDouble* control, int characters) {
  // A GTK spin button is a GTK entry; a plain cast keeps the program off GObject's checked one.
  gtk_entry_set_width_chars(reinterpret_cast<GtkEntry*>(control->GetHandle()), characters);
  control->InvalidateBestSize();
}
