#include "testing/wx/WxTestHelpers.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtk/gtk.h>
#include <wx/anybutton.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "testing/RunCommand.h"
#include "testing/Slowdown.h"

namespace {

std::string Describe(wxWindow* window) {
  std::ostringstream text;
  text << wxString(window->GetClassInfo()->GetClassName()).utf8_str().data() << " '" << window->GetLabel().utf8_str().data() << "'";
  return text.str();
}

std::string Rect(const wxRect& rect) {
  std::ostringstream text;
  text << "(" << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height << ")";
  return text.str();
}

void CheckChildren(wxWindow* parent, std::vector<std::string>& problems) {
  const wxSize client = parent->GetClientSize();
  std::vector<wxWindow*> shown;
  for (wxWindow* child : parent->GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    shown.push_back(child);
    const wxRect rect = child->GetRect();
    // GTK places a notebook's pages in the notebook's own coordinates, not in its client area's.
    const bool page = parent->IsKindOf(wxCLASSINFO(wxNotebook));
    if (page ? rect.width > client.x || rect.height > client.y
             : rect.x < 0 || rect.y < 0 || rect.GetRight() >= client.x || rect.GetBottom() >= client.y)
      problems.push_back(Describe(child) + " " + Rect(rect) + " lies outside " + Describe(parent) + " client " +
                         std::to_string(client.x) + "x" + std::to_string(client.y));
    const wxSize best = child->GetBestSize();
    // Containers (panels, notebooks) are checked through their controls: proportional sizers
    // inflate a container's best size beyond what its controls need.
    const bool control = child->GetChildren().empty() || child->IsKindOf(wxCLASSINFO(wxStaticBox));
    if (control && (rect.width < best.x || rect.height < best.y))
      problems.push_back(Describe(child) + " " + Rect(rect) + " is smaller than its best size " +
                         std::to_string(best.x) + "x" + std::to_string(best.y));
    CheckChildren(child, problems);
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      // A notebook's pages lie on one another; only the shown one counts, and it is checked above.
      if (parent->IsKindOf(wxCLASSINFO(wxNotebook))) continue;
      if (shown[i]->GetRect().Intersects(shown[j]->GetRect()))
        problems.push_back(Describe(shown[i]) + " " + Rect(shown[i]->GetRect()) + " overlaps " +
                           Describe(shown[j]) + " " + Rect(shown[j]->GetRect()));
    }
}

}  // namespace

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(limit);
  for (;;) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PumpFor(std::chrono::milliseconds duration) {
  PumpUntil([] { return false; }, duration);
}

void SettleWindow(wxWindow* window) {
  PumpUntil([window] { return window->IsShownOnScreen(); }, std::chrono::seconds(10));
  // Mapping, the window manager's placement and the first paint take a few round trips.
  PumpFor(std::chrono::milliseconds(300));
  window->Update();
  PumpFor(std::chrono::milliseconds(100));
}

namespace {

// A test never waits for ever on a window that does not come.
bool RunXdotool(const std::string& arguments) {
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(ForThisBuild(std::chrono::seconds(20)));
  return std::system(("timeout " + std::to_string(limit.count()) + " xdotool " + arguments).c_str()) == 0;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool SendClick(wxWindow* window) { return SendClickAt(window, window->GetSize().x / 2, window->GetSize().y / 2); }

bool SendClickAt(wxWindow* window, int x, int y) {
  const wxPoint at = window->GetScreenRect().GetPosition() + wxPoint(x, y);
  return RunXdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
}

bool SendKeys(const std::string& keys) { return RunXdotool("key " + keys); }

bool SendText(const std::string& text) { return RunXdotool("type --delay 30 -- " + Quoted(text)); }

std::string FindShownWindow(const std::string& title) {
  // A window that closes while xdotool looks at the list (a splash, a box) ends its search on the
  // X error, also a search that waits for the window: each look is a search of its own.
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(20));
  for (;;) {
    std::string output;
    if (RunCommand("xdotool search --onlyvisible --name " + Quoted("^" + title + "$") + " 2>/dev/null", output) == 0 &&
        !output.empty())
      return output.substr(0, output.find('\n'));
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool WaitForWindow(const std::string& title) { return !FindShownWindow(title).empty(); }

std::vector<std::string> StackedWindowTitles() {
  std::vector<std::string> titles;
  // A connection of its own, so that any thread may ask.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return titles;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False),
                         0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = nullptr;
      titles.push_back(XFetchName(display, windows[i], &name) && name ? name : "");
      if (name) XFree(name);
    }
  }
  if (data) XFree(data);
  XCloseDisplay(display);
  return titles;
}

bool SendKeysTo(const std::string& title, const std::string& keys) {
  // A dialog of GTK's own takes keys only once it also has the input focus. The keys go apart, to
  // whatever then has the focus: sent to the searched window, they end xdotool on the window's
  // error once a key closes it, before it has released the keys.
  const std::string window = FindShownWindow(title);
  return !window.empty() && RunXdotool("windowactivate --sync " + window + " windowfocus --sync " + window + " >/dev/null") &&
         SendKeys(keys);
}

std::vector<std::string> KeysHeldDown() {
  std::vector<std::string> keys;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return keys;
  char held[32];
  XQueryKeymap(display, held);
  for (int code = 0; code < 256; ++code) {
    if (!(held[code / 8] & (1 << (code % 8)))) continue;
    const char* name = XKeysymToString(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0));
    keys.push_back(name ? name : std::to_string(code));
  }
  XCloseDisplay(display);
  return keys;
}

std::vector<std::string> FindLayoutProblems(wxWindow* top) {
  std::vector<std::string> problems;
  CheckChildren(top, problems);
  return problems;
}

namespace {

// The first label among the widget and its descendants.
GtkLabel* FindLabel(GtkWidget* widget) {
  if (!widget) return nullptr;
  if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkLabel* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child && !found; child = child->next) found = FindLabel(GTK_WIDGET(child->data));
  g_list_free(children);
  return found;
}

// The label's text as GTK lays it out, against the room: the label's own and its control's.
void CheckLabel(wxWindow* control, GtkLabel* label, GtkWidget* room, std::vector<std::string>& problems) {
  if (!label || !gtk_widget_get_visible(GTK_WIDGET(label))) return;
  int width = 0, height = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(label), &width, &height);
  for (GtkWidget* widget : {GTK_WIDGET(label), room}) {
    const int roomWidth = gtk_widget_get_allocated_width(widget);
    const int roomHeight = gtk_widget_get_allocated_height(widget);
    if (width <= roomWidth && height <= roomHeight) continue;
    problems.push_back(Describe(control) + ": its label '" + gtk_label_get_text(label) + "' takes " +
                       std::to_string(width) + "x" + std::to_string(height) + " in " + std::to_string(roomWidth) +
                       "x" + std::to_string(roomHeight));
    return;
  }
}

void CheckLabels(wxWindow* parent, std::vector<std::string>& problems) {
  for (wxWindow* child : parent->GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    GtkWidget* widget = child->GetHandle();
    if (wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxAnyButton)) {
      CheckLabel(child, FindLabel(widget), widget, problems);
    } else if (wxDynamicCast(child, wxStaticBox)) {
      CheckLabel(child, FindLabel(gtk_frame_get_label_widget(GTK_FRAME(widget))), widget, problems);
    } else if (auto* choice = wxDynamicCast(child, wxChoice)) {
      // The entry is drawn in the room that the frame and the arrow leave.
      const int room = choice->GetSize().x - choice->GetSizeFromTextSize(0).x;
      const int width = choice->GetTextExtent(choice->GetStringSelection()).x;
      if (width > room)
        problems.push_back(Describe(child) + ": its entry '" + choice->GetStringSelection().utf8_string() +
                           "' takes " + std::to_string(width) + " in " + std::to_string(room));
    } else if (auto* book = wxDynamicCast(child, wxNotebook)) {
      for (size_t page = 0; page < book->GetPageCount(); ++page) {
        GtkWidget* tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(widget), book->GetPage(page)->GetHandle());
        CheckLabel(child, FindLabel(tab), tab, problems);
      }
    }
    CheckLabels(child, problems);
  }
}

}  // namespace

std::vector<std::string> FindCutLabels(wxWindow* top) {
  std::vector<std::string> problems;
  CheckLabels(top, problems);
  return problems;
}

bool SaveScreenshot(wxWindow* window, const std::string& path) {
  SettleWindow(window);
  wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(window), wxTopLevelWindow);
  wxRect rect = window->GetScreenRect();
  if (top && top == window) {
    // The window manager's frame lies around the client area; take it in when it fits the screen.
    wxRect outer = top->GetRect();
    if (outer.x >= 0 && outer.y >= 0) rect = outer;
  }
  std::ostringstream command;
  command << "import -window root -crop " << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y
          << " +repage '" << path << "' 2>/dev/null";
  return std::system(command.str().c_str()) == 0 && wxFileName::FileExists(wxString::FromUTF8(path));
}

std::string ScreenshotFolder() {
  const std::string folder = FEEDWELL_SCREENSHOT_FOLDER;
  wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  return folder;
}
