/*
 * Builds the main window: menus, a left column with connection, toolpath, status and abort, and a
 * notebook with a jog page and a cut page. The constructor calls the Build methods in turn, which
 * store their controls and menu ids in members, then fixes the window's size and last binds the
 * events, since BindHandlers needs those members. UnbindHandlers undoes the bindings of the frame
 * and its controls when the frame goes. The size does not change, so texts that vary at run time
 * sit in wxFittedText labels, whose room does not follow the text.
 */
#include "feedwell/ui/wxFormBuilderMainFrame.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/RunProgress.h"
#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/wxFittedText.h"

namespace {

const wxColour kRed(255, 0, 0);

// The texts that change keep their room, whatever they say: the status line wraps into so many
// lines, and the numbers and the time keep the width of the widest they show.
constexpr int kStatusLines = 4;
const wxString kWidestPosition = "-99999.999";
const wxString kWidestOverride = "000%";
// Taken from RunProgress rather than written again, so the label's room follows a change of that
// text.
const wxString kWidestRemaining = RunProgress::kFinishing;
// The port choice takes the room its row leaves, and no less than this.
constexpr int kNarrowestPortChoice = 80;

// The font is a copy, so making it bold leaves the system's default font as it is.
wxFont BoldFont() {
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.MakeBold();
  return font;
}

// Leaves the id to wxWidgets, so callers read it back with GetId and keep it for binding. A tab in
// the label separates the text from its shortcut. The image may be null for an item without one;
// it is set before Append, as wxWidgets does not promise to show a bitmap set later. The menu owns
// the item afterwards.
wxMenuItem* AddItem(wxMenu* menu, const wxString& label, const wxBitmap* image) {
  auto* item = new wxMenuItem(menu, wxID_ANY, label, wxEmptyString, wxITEM_NORMAL);
  if (image) item->SetBitmap(*image);
  menu->Append(item);
  return item;
}

}  // namespace

wxFormBuilderMainFrame::wxFormBuilderMainFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
  // Minimum and maximum are the same, so the user cannot resize the frame.
  SetSizeHints(wxSize(800, 480), wxSize(800, 480));
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  BuildMenus();

  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  BuildLeftColumn(body);
  m_notebook = new wxNotebook(this, wxID_ANY);
  BuildJogPage();
  BuildCutPage();
  // The notebook has five shares to the column's one: of 800 pixels that would be about 133 for
  // the column, and wxBoxSizer gives it its minimum width when that is larger. A control whose
  // minimum followed its text would therefore move the notebook's edge.
  body->Add(m_notebook, 5, wxEXPAND | wxALL, 5);
  frameSizer->Add(body, 5, wxEXPAND, 0);

  SetSizer(frameSizer);
  Layout();
  FixWindowSize(this, wxSize(800, 480));
  Centre(wxBOTH);
  RealizeAtItsSize(this);
  // Comes last: the pointers and ids used there have been set by now, and events raised while the
  // window was built reach none of these handlers.
  BindHandlers();
}

wxFormBuilderMainFrame::~wxFormBuilderMainFrame() { UnbindHandlers(); }

void wxFormBuilderMainFrame::BuildMenus() {
  auto* menuBar = new wxMenuBar(0);
  m_fileMenu = new wxMenu();
  m_loadToolpathId = AddItem(m_fileMenu, "Load Toolpath\tCtrl+O", &GetLoadImage())->GetId();
  m_fileMenu->AppendSeparator();
  m_consoleId = AddItem(m_fileMenu, "Console", &GetConsoleImage())->GetId();
  m_settingsId = AddItem(m_fileMenu, "Settings...", &GetSettingsImage())->GetId();
  m_openSettingsDataFolderId = AddItem(m_fileMenu, "Open Settings Data Folder...", nullptr)->GetId();
  m_openLogFileId = AddItem(m_fileMenu, "Open Log File", nullptr)->GetId();
  menuBar->Append(m_fileMenu, "File");
  m_helpMenu = new wxMenu();
  m_helpContentsId = AddItem(m_helpMenu, "Help Contents\tF1", nullptr)->GetId();
  m_aboutId = AddItem(m_helpMenu, "About...", &GetAboutImage())->GetId();
  menuBar->Append(m_helpMenu, "Help");
  // The frame owns the menu bar from here, and with it both menus and their items.
  SetMenuBar(menuBar);
}

// The column's spare height is split into 11 shares: status has 4, the abort button 3, and the
// logo row, the spacer, communications and toolpath 1 each. The badge keeps its own height.
void wxFormBuilderMainFrame::BuildLeftColumn(wxSizer* body) {
  const wxFont bold = BoldFont();
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* logoRow = new wxBoxSizer(wxHORIZONTAL);
  m_logo = new wxStaticBitmap(this, wxID_ANY, GetLogoImage());
  logoRow->Add(m_logo, 0, wxEXPAND | wxALL, 5);
  logoRow->AddStretchSpacer(1);
  column->Add(logoRow, 1, wxEXPAND, 0);
  column->AddStretchSpacer(1);

  m_communicationsBox = new wxStaticBox(this, wxID_ANY, "Communications");
  auto* communications = new wxStaticBoxSizer(m_communicationsBox, wxHORIZONTAL);
  m_connectLabel = new wxStaticText(m_communicationsBox, wxID_ANY, "Connect to:");
  m_connectLabel->Wrap(-1);
  communications->Add(m_connectLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_portChoice = new wxChoice(m_communicationsBox, wxID_ANY);
  m_portChoice->SetSelection(0);
  // It takes the row's room, and the port names are fitted to it (wxMainFrame): no name moves the
  // column's edge.
  m_portChoice->SetMinSize(wxSize(kNarrowestPortChoice, -1));
  communications->Add(m_portChoice, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_refreshButton = new wxButton(m_communicationsBox, wxID_ANY, "Refresh");
  communications->Add(m_refreshButton, 0, wxALL, 5);
  column->Add(communications, 1, wxEXPAND, 0);

  m_toolpathBox = new wxStaticBox(this, wxID_ANY, "Toolpath File");
  auto* toolpath = new wxStaticBoxSizer(m_toolpathBox, wxHORIZONTAL);
  m_toolpathLabel = new wxFittedText(m_toolpathBox, "No File Loaded", wxFittedText::Shape::Name);
  // SetFont measures the label's room again, which matters because the constructor measured it in
  // the default font and bold text usually takes more.
  m_toolpathLabel->SetFont(bold);
  m_toolpathLabel->SetForegroundColour(kRed);
  // The label takes the row's room up to the button, which a name of any length leaves where it is.
  toolpath->Add(m_toolpathLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // wxBU_EXACTFIT drops the standard minimum width of a button, which leaves more of the row to
  // the name.
  m_browseButton = new wxButton(m_toolpathBox, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  toolpath->Add(m_browseButton, 0, wxALL, 5);
  column->Add(toolpath, 1, wxEXPAND, 0);

  m_statusBox = new wxStaticBox(this, wxID_ANY, "Machine Status");
  auto* status = new wxStaticBoxSizer(m_statusBox, wxVERTICAL);
  // Room for four lines is kept from the start, so a long message wraps without pushing down the
  // positions below it.
  m_statusLabel = new wxFittedText(m_statusBox, "Not Connected", wxFittedText::Shape::Message, kStatusLines);
  m_statusLabel->SetFont(bold);
  m_statusLabel->SetForegroundColour(kRed);
  status->Add(m_statusLabel, 0, wxEXPAND | wxALL, 5);
  // Seven columns: a caption and a value for each of three axes make six, and the unit is the
  // seventh.
  auto* position = new wxFlexGridSizer(1, 7, 0, 0);
  // Takes the member pointers by reference, as it sets them. The value label keeps the width of
  // kWidestPosition, so changing digits do not shift the axes beside it.
  auto addAxis = [&](wxStaticText*& caption, wxFittedText*& value, const wxString& name) {
    caption = new wxStaticText(m_statusBox, wxID_ANY, name);
    caption->Wrap(-1);
    caption->SetFont(bold);
    position->Add(caption, 0, wxALL, 5);
    value = new wxFittedText(m_statusBox, "0.00", wxFittedText::Shape::Message, 1, kWidestPosition);
    position->Add(value, 1, wxALL, 5);
  };
  addAxis(m_xCaption, m_xValue, "X");
  addAxis(m_yCaption, m_yValue, "Y");
  addAxis(m_zCaption, m_zValue, "Z");
  // The unit of the positions: the machine state keeps millimetres whatever the machine reports in.
  m_positionUnit = new wxStaticText(m_statusBox, wxID_ANY, "mm");
  position->Add(m_positionUnit, 0, wxALL, 5);
  status->Add(position, 1, wxEXPAND, 0);
  column->Add(status, 4, wxEXPAND, 0);

  m_abortButton = new wxButton(this, wxID_ANY, "ABORT!", wxDefaultPosition, wxDefaultSize, wxBORDER_RAISED);
  m_abortButton->SetFont(bold);
  m_abortButton->SetForegroundColour(kRed);
  column->Add(m_abortButton, 3, wxEXPAND | wxALL, 5);
  m_badge = new wxStaticBitmap(this, wxID_ANY, GetBadgeImage());
  column->Add(m_badge, 0, wxALL, 5);

  body->Add(column, 1, wxEXPAND, 0);
}

void wxFormBuilderMainFrame::BuildJogPage() {
  m_jogPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* page = new wxBoxSizer(wxVERTICAL);

  auto* commands = new wxBoxSizer(wxHORIZONTAL);
  m_homingButton = new wxButton(m_jogPage, wxID_ANY, "Start Homing Sequence");
  commands->Add(m_homingButton, 0, wxEXPAND | wxALL, 5);
  m_touchPlateButton = new wxButton(m_jogPage, wxID_ANY, "Z Touch Plate");
  commands->Add(m_touchPlateButton, 0, wxEXPAND | wxALL, 5);
  m_laserToggle = new wxToggleButton(m_jogPage, wxID_ANY, "Laser pointer");
  m_laserToggle->SetValue(false);
  commands->Add(m_laserToggle, 0, wxEXPAND | wxALL, 5);
  m_viewButton = new wxButton(m_jogPage, wxID_ANY, "View");
  commands->Add(m_viewButton, 0, wxEXPAND | wxALL, 5);
  m_centreButton = new wxButton(m_jogPage, wxID_ANY, "Center");
  commands->Add(m_centreButton, 0, wxEXPAND | wxALL, 5);
  page->Add(commands, 1, wxEXPAND, 0);

  // Filled row by row, so the order of the calls below is the layout. Row one: empty, +Y, empty,
  // +Z; row two: -X, step choice, +X, Z origin; row three: XY origin, -Y, reset, -Z. One cell more
  // or less shifts those that follow, so the empty corners need their spacers.
  auto* grid = new wxGridSizer(3, 4, 0, 0);
  auto button = [&](const wxString& label) {
    auto* made = new wxButton(m_jogPage, wxID_ANY, label);
    grid->Add(made, 0, wxEXPAND | wxALL, 5);
    return made;
  };
  grid->AddStretchSpacer(1);
  // The line breaks around the text make the label three lines high, like those of the origin
  // buttons.
  m_jogYPlusButton = button("\n+Y\n");
  grid->AddStretchSpacer(1);
  m_jogZUpButton = button("+Z\nUp");
  m_jogXMinusButton = button("\n-X\n");
  m_jogStepChoice = new wxChoice(m_jogPage, wxID_ANY);
  m_jogStepChoice->SetSelection(0);
  grid->Add(m_jogStepChoice, 0, wxALIGN_CENTER | wxALL, 5);
  m_jogXPlusButton = button("\n+X\n");
  m_zOriginHereButton = button("Z \nOrigin \nHere");
  m_xyOriginHereButton = button("XY \nOrigin \nHere");
  m_jogYMinusButton = button("\n-Y\n");
  m_resetDefaultOriginButton = button("Reset \nDefault \nOrigin");
  m_jogZDownButton = button("-Z\nDown");
  page->Add(grid, 4, wxEXPAND, 0);

  m_driveToBox = new wxStaticBox(m_jogPage, wxID_ANY, "Drive To");
  auto* driveTo = new wxStaticBoxSizer(m_driveToBox, wxHORIZONTAL);
  m_enterCoordinatesButton = new wxButton(m_driveToBox, wxID_ANY, "Enter Coordinates...");
  driveTo->Add(m_enterCoordinatesButton, 0, wxALIGN_CENTER | wxALL, 5);
  page->Add(driveTo, 1, wxEXPAND, 0);

  m_jogPage->SetSizer(page);
  m_jogPage->Layout();
  page->Fit(m_jogPage);
  // Added as the selected page, so the notebook opens on it; the Cut page is added unselected.
  m_notebook->AddPage(m_jogPage, "Jog", true);
}

// Makes one group of plus button, value and minus button, used for both feed rate and spindle. The
// panel is returned, while the box, the buttons and the value label come back through the
// reference parameters. The caller passes its members for them, and BindHandlers later relies on
// the button pointers set here.
wxPanel* wxFormBuilderMainFrame::BuildOverridePanel(wxWindow* parent, const wxString& title, wxStaticBox*& box,
                                                   wxButton*& plus, wxFittedText*& value, wxButton*& minus) {
  auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  box = new wxStaticBox(panel, wxID_ANY, title);
  auto* group = new wxStaticBoxSizer(box, wxHORIZONTAL);
  plus = new wxButton(box, wxID_ANY, "+");
  group->Add(plus, 0, wxALL, 5);
  // Equal spacers on both sides keep the value in the middle and the buttons at the ends of the
  // row.
  group->AddStretchSpacer(1);
  value = new wxFittedText(box, "+20%", wxFittedText::Shape::Message, 1, kWidestOverride);
  group->Add(value, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  group->AddStretchSpacer(1);
  minus = new wxButton(box, wxID_ANY, "-");
  group->Add(minus, 0, wxALL, 5);
  panel->SetSizer(group);
  panel->Layout();
  group->Fit(panel);
  return panel;
}

// The spare height is split into eight shares: one each for the commands, the two override panels
// and the spacer above each panel, and three for the empty space at the end. The gauge and the
// time row keep their own height.
void wxFormBuilderMainFrame::BuildCutPage() {
  m_cutPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* page = new wxBoxSizer(wxVERTICAL);

  auto* commands = new wxBoxSizer(wxHORIZONTAL);
  commands->AddStretchSpacer(1);
  m_cutButton = new wxButton(m_cutPage, wxID_ANY, "Cut Now!");
  commands->Add(m_cutButton, 0, wxALL, 5);
  m_pathPreviewButton = new wxButton(m_cutPage, wxID_ANY, "Path preview");
  commands->Add(m_pathPreviewButton, 0, wxALL, 5);
  m_areaPreviewButton = new wxButton(m_cutPage, wxID_ANY, "Area preview");
  commands->Add(m_areaPreviewButton, 0, wxALL, 5);
  commands->AddStretchSpacer(1);
  page->Add(commands, 1, wxEXPAND, 0);

  // The range is 100, so progress is set as a whole number from 0 to 100.
  m_progressGauge = new wxGauge(m_cutPage, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
  m_progressGauge->SetValue(0);
  page->Add(m_progressGauge, 0, wxEXPAND | wxALL, 10);

  auto* remaining = new wxBoxSizer(wxHORIZONTAL);
  m_remainingCaption = new wxStaticText(m_cutPage, wxID_ANY, "Estimated Time Remaining:");
  m_remainingCaption->Wrap(-1);
  remaining->Add(m_remainingCaption, 0, wxALL, 5);
  remaining->AddStretchSpacer(1);
  // Right alignment within a width that stays the same keeps the end of the text in one place
  // while its length changes.
  m_remainingValue =
      new wxFittedText(m_cutPage, "00:00:00", wxFittedText::Shape::Message, 1, kWidestRemaining, wxALIGN_RIGHT);
  remaining->Add(m_remainingValue, 0, wxALL, 5);
  page->Add(remaining, 0, wxEXPAND, 0);
  page->AddStretchSpacer(1);

  m_feedPanel = BuildOverridePanel(m_cutPage, "Feedrate Adjustment", m_feedBox, m_feedPlusButton, m_feedValue,
                                   m_feedMinusButton);
  page->Add(m_feedPanel, 1, wxEXPAND | wxALL, 5);
  page->AddStretchSpacer(1);
  m_spindlePanel = BuildOverridePanel(m_cutPage, "Spindle Speed/Power Adjustment", m_spindleBox,
                                      m_spindlePlusButton, m_spindleValue, m_spindleMinusButton);
  page->Add(m_spindlePanel, 1, wxEXPAND | wxALL, 5);
  page->Add(0, 0, 3, wxEXPAND, 0);

  m_cutPage->SetSizer(page);
  m_cutPage->Layout();
  page->Fit(m_cutPage);
  m_notebook->AddPage(m_cutPage, "Cut", false);
}

// The bindings pass this as the object, so the handlers run on the frame though most events come
// from a control. Menu events are bound at the menu with the item's id, which is what tells the
// items of one menu apart.
void wxFormBuilderMainFrame::BindHandlers() {
  using Self = wxFormBuilderMainFrame;
  // wxEVT_SHOW comes when the frame is hidden as well as when it is shown, so the handler has to
  // ask the event which it is.
  Bind(wxEVT_SHOW, &Self::OnShow, this);
  m_fileMenu->Bind(wxEVT_MENU, &Self::OnLoadToolpath, this, m_loadToolpathId);
  // The browse button shares its handler with the Load Toolpath menu item, so a change to that
  // handler affects both.
  m_browseButton->Bind(wxEVT_BUTTON, &Self::OnLoadToolpath, this);
  m_fileMenu->Bind(wxEVT_MENU, &Self::OnConsole, this, m_consoleId);
  m_fileMenu->Bind(wxEVT_MENU, &Self::OnSettings, this, m_settingsId);
  m_fileMenu->Bind(wxEVT_MENU, &Self::OnOpenSettingsDataFolder, this, m_openSettingsDataFolderId);
  m_fileMenu->Bind(wxEVT_MENU, &Self::OnOpenLogFile, this, m_openLogFileId);
  m_helpMenu->Bind(wxEVT_MENU, &Self::OnHelpContents, this, m_helpContentsId);
  m_helpMenu->Bind(wxEVT_MENU, &Self::OnAbout, this, m_aboutId);
  // The event comes from a choice made by the user; SetSelection in code raises none.
  m_portChoice->Bind(wxEVT_CHOICE, &Self::OnConnectChoice, this);
  // The press comes before the list opens. A handler that does not skip it keeps the native
  // control from seeing the click, and the list stays shut.
  m_portChoice->Bind(wxEVT_LEFT_DOWN, &Self::OnConnectChoiceLeftDown, this);
  m_refreshButton->Bind(wxEVT_BUTTON, &Self::OnRefresh, this);
  m_abortButton->Bind(wxEVT_BUTTON, &Self::OnAbort, this);
  m_homingButton->Bind(wxEVT_BUTTON, &Self::OnStartHoming, this);
  m_touchPlateButton->Bind(wxEVT_BUTTON, &Self::OnZTouchPlate, this);
  m_laserToggle->Bind(wxEVT_TOGGLEBUTTON, &Self::OnLaserPointer, this);
  m_viewButton->Bind(wxEVT_BUTTON, &Self::OnView, this);
  m_centreButton->Bind(wxEVT_BUTTON, &Self::OnCenter, this);
  m_jogYPlusButton->Bind(wxEVT_BUTTON, &Self::OnJogYPlus, this);
  m_jogZUpButton->Bind(wxEVT_BUTTON, &Self::OnJogZUp, this);
  m_jogXMinusButton->Bind(wxEVT_BUTTON, &Self::OnJogXMinus, this);
  m_jogStepChoice->Bind(wxEVT_CHOICE, &Self::OnJogStepChoice, this);
  m_jogXPlusButton->Bind(wxEVT_BUTTON, &Self::OnJogXPlus, this);
  m_zOriginHereButton->Bind(wxEVT_BUTTON, &Self::OnZOriginHere, this);
  m_xyOriginHereButton->Bind(wxEVT_BUTTON, &Self::OnXYOriginHere, this);
  m_jogYMinusButton->Bind(wxEVT_BUTTON, &Self::OnJogYMinus, this);
  m_resetDefaultOriginButton->Bind(wxEVT_BUTTON, &Self::OnResetDefaultOrigin, this);
  m_jogZDownButton->Bind(wxEVT_BUTTON, &Self::OnJogZDown, this);
  m_enterCoordinatesButton->Bind(wxEVT_BUTTON, &Self::OnEnterCoordinates, this);
  m_cutButton->Bind(wxEVT_BUTTON, &Self::OnCutNow, this);
  m_pathPreviewButton->Bind(wxEVT_BUTTON, &Self::OnPathPreview, this);
  m_areaPreviewButton->Bind(wxEVT_BUTTON, &Self::OnAreaPreview, this);
  m_feedPlusButton->Bind(wxEVT_BUTTON, &Self::OnFeedRatePlus, this);
  m_feedMinusButton->Bind(wxEVT_BUTTON, &Self::OnFeedRateMinus, this);
  m_spindlePlusButton->Bind(wxEVT_BUTTON, &Self::OnSpindleSpeedPlus, this);
  m_spindleMinusButton->Bind(wxEVT_BUTTON, &Self::OnSpindleSpeedMinus, this);
}

// Mirrors BindHandlers for the frame and its controls: Unbind matches by event, method and object,
// so a control binding added there needs its counterpart here. The menu bindings have none; they
// go with the menus, which the frame's menu bar owns.
void wxFormBuilderMainFrame::UnbindHandlers() {
  using Self = wxFormBuilderMainFrame;
  Unbind(wxEVT_SHOW, &Self::OnShow, this);
  m_browseButton->Unbind(wxEVT_BUTTON, &Self::OnLoadToolpath, this);
  m_portChoice->Unbind(wxEVT_CHOICE, &Self::OnConnectChoice, this);
  m_portChoice->Unbind(wxEVT_LEFT_DOWN, &Self::OnConnectChoiceLeftDown, this);
  m_refreshButton->Unbind(wxEVT_BUTTON, &Self::OnRefresh, this);
  m_abortButton->Unbind(wxEVT_BUTTON, &Self::OnAbort, this);
  m_homingButton->Unbind(wxEVT_BUTTON, &Self::OnStartHoming, this);
  m_touchPlateButton->Unbind(wxEVT_BUTTON, &Self::OnZTouchPlate, this);
  m_laserToggle->Unbind(wxEVT_TOGGLEBUTTON, &Self::OnLaserPointer, this);
  m_viewButton->Unbind(wxEVT_BUTTON, &Self::OnView, this);
  m_centreButton->Unbind(wxEVT_BUTTON, &Self::OnCenter, this);
  m_jogYPlusButton->Unbind(wxEVT_BUTTON, &Self::OnJogYPlus, this);
  m_jogZUpButton->Unbind(wxEVT_BUTTON, &Self::OnJogZUp, this);
  m_jogXMinusButton->Unbind(wxEVT_BUTTON, &Self::OnJogXMinus, this);
  m_jogStepChoice->Unbind(wxEVT_CHOICE, &Self::OnJogStepChoice, this);
  m_jogXPlusButton->Unbind(wxEVT_BUTTON, &Self::OnJogXPlus, this);
  m_zOriginHereButton->Unbind(wxEVT_BUTTON, &Self::OnZOriginHere, this);
  m_xyOriginHereButton->Unbind(wxEVT_BUTTON, &Self::OnXYOriginHere, this);
  m_jogYMinusButton->Unbind(wxEVT_BUTTON, &Self::OnJogYMinus, this);
  m_resetDefaultOriginButton->Unbind(wxEVT_BUTTON, &Self::OnResetDefaultOrigin, this);
  m_jogZDownButton->Unbind(wxEVT_BUTTON, &Self::OnJogZDown, this);
  m_enterCoordinatesButton->Unbind(wxEVT_BUTTON, &Self::OnEnterCoordinates, this);
  m_cutButton->Unbind(wxEVT_BUTTON, &Self::OnCutNow, this);
  m_pathPreviewButton->Unbind(wxEVT_BUTTON, &Self::OnPathPreview, this);
  m_areaPreviewButton->Unbind(wxEVT_BUTTON, &Self::OnAreaPreview, this);
  m_feedPlusButton->Unbind(wxEVT_BUTTON, &Self::OnFeedRatePlus, this);
  m_feedMinusButton->Unbind(wxEVT_BUTTON, &Self::OnFeedRateMinus, this);
  m_spindlePlusButton->Unbind(wxEVT_BUTTON, &Self::OnSpindleSpeedPlus, this);
  m_spindleMinusButton->Unbind(wxEVT_BUTTON, &Self::OnSpindleSpeedMinus, this);
}
