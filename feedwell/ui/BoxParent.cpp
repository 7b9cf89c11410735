#include "feedwell/ui/BoxParent.h"

#include <wx/toplevel.h>
#include <wx/window.h>

wxWindow* BoxParent(wxWindow* window) {
  wxWindow* top = wxGetTopLevelParent(window);
  if (!top) return window;
  // A box that belongs to a window on top is stacked with it, above the others.
  for (wxWindow* child : top->GetChildren())
    if (child->IsTopLevel() && child->IsShown() && child->HasFlag(wxSTAY_ON_TOP)) return child;
  return window;
}
