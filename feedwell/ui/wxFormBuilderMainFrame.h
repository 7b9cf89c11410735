/*
 * Gives the main window its outer shell. The controls are protected raw pointers, so wxMainFrame
 * can relabel, show and enable them directly, while building and binding stay private to this
 * class. A user action travels from a control to one of the virtual On... methods and from there
 * into the override, if there is one. The derived class decides what an action does and when a
 * control may be used.
 */
#pragma once
// The main window's form: builds the menus, the controls and the sizers and binds every control
// event to an overridable handler whose own body lets the event pass on. wxMainFrame overrides them.

#include <wx/frame.h>

class wxButton;
class wxChoice;
class wxFittedText;
class wxGauge;
class wxMenu;
class wxNotebook;
class wxPanel;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;
class wxToggleButton;

// The derived window works on the members below without asking whether they exist, so each of them
// has to be set before the derived constructor's body runs.
class wxFormBuilderMainFrame : public wxFrame {
 public:
  wxFormBuilderMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style);
  ~wxFormBuilderMainFrame() override;

 protected:
  wxMenu* m_fileMenu;
  wxMenu* m_helpMenu;
  // The menu entries are kept as ids and not as pointers because a wxMenu enables an entry by its
  // id: wxMainFrame greys out the settings entry through m_fileMenu and m_settingsId.
  int m_loadToolpathId;
  int m_consoleId;
  int m_settingsId;
  int m_openSettingsDataFolderId;
  int m_openLogFileId;
  int m_helpContentsId;
  int m_aboutId;

  wxStaticBitmap* m_logo;
  wxStaticBox* m_communicationsBox;
  wxStaticText* m_connectLabel;
  wxChoice* m_portChoice;
  wxButton* m_refreshButton;
  wxStaticBox* m_toolpathBox;
  wxFittedText* m_toolpathLabel;
  wxButton* m_browseButton;
  wxStaticBox* m_statusBox;
  wxFittedText* m_statusLabel;
  wxStaticText* m_xCaption;
  wxFittedText* m_xValue;
  wxStaticText* m_yCaption;
  wxFittedText* m_yValue;
  wxStaticText* m_zCaption;
  wxFittedText* m_zValue;
  wxStaticText* m_positionUnit;
  wxButton* m_abortButton;
  wxStaticBitmap* m_badge;
  wxNotebook* m_notebook;
  wxPanel* m_jogPage;
  wxButton* m_homingButton;
  wxButton* m_touchPlateButton;
  // Works in both directions: wxMainFrame sends its value to the device when it is clicked, and
  // sets it when the device reports a change.
  wxToggleButton* m_laserToggle;
  wxButton* m_viewButton;
  wxButton* m_centreButton;
  wxButton* m_jogYPlusButton;
  wxButton* m_jogZUpButton;
  wxButton* m_jogXMinusButton;
  wxChoice* m_jogStepChoice;
  wxButton* m_jogXPlusButton;
  wxButton* m_zOriginHereButton;
  wxButton* m_xyOriginHereButton;
  wxButton* m_jogYMinusButton;
  wxButton* m_resetDefaultOriginButton;
  wxButton* m_jogZDownButton;
  wxStaticBox* m_driveToBox;
  wxButton* m_enterCoordinatesButton;
  wxPanel* m_cutPage;
  wxButton* m_cutButton;
  wxButton* m_pathPreviewButton;
  wxButton* m_areaPreviewButton;
  // Its range is also used outside the form: wxMainFrame gives the same range to the taskbar
  // indicator and caps the percentage at it.
  wxGauge* m_progressGauge;
  wxStaticText* m_remainingCaption;
  wxFittedText* m_remainingValue;
  // The panel is a member, besides the controls on it, so that wxMainFrame can hide the whole
  // group when the settings switch the feed override off. m_spindlePanel serves the spindle in the
  // same way.
  wxPanel* m_feedPanel;
  wxStaticBox* m_feedBox;
  wxButton* m_feedPlusButton;
  wxFittedText* m_feedValue;
  wxButton* m_feedMinusButton;
  wxPanel* m_spindlePanel;
  wxStaticBox* m_spindleBox;
  wxButton* m_spindlePlusButton;
  wxFittedText* m_spindleValue;
  wxButton* m_spindleMinusButton;

  // Skip() lets wxWidgets go on looking for further handlers, so a handler that is not overridden
  // has no effect of its own. An override that deals with the event completely leaves Skip() out;
  // one that only listens, such as wxMainFrame's OnShow, has to call it itself.
  virtual void OnShow(wxShowEvent& event) { event.Skip(); }
  virtual void OnLoadToolpath(wxCommandEvent& event) { event.Skip(); }
  virtual void OnConsole(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSettings(wxCommandEvent& event) { event.Skip(); }
  virtual void OnOpenSettingsDataFolder(wxCommandEvent& event) { event.Skip(); }
  virtual void OnOpenLogFile(wxCommandEvent& event) { event.Skip(); }
  virtual void OnHelpContents(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAbout(wxCommandEvent& event) { event.Skip(); }
  virtual void OnConnectChoice(wxCommandEvent& event) { event.Skip(); }
  virtual void OnConnectChoiceLeftDown(wxMouseEvent& event) { event.Skip(); }
  virtual void OnRefresh(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAbort(wxCommandEvent& event) { event.Skip(); }
  virtual void OnStartHoming(wxCommandEvent& event) { event.Skip(); }
  virtual void OnZTouchPlate(wxCommandEvent& event) { event.Skip(); }
  virtual void OnLaserPointer(wxCommandEvent& event) { event.Skip(); }
  virtual void OnView(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCenter(wxCommandEvent& event) { event.Skip(); }
  virtual void OnJogYPlus(wxCommandEvent& event) { event.Skip(); }
  virtual void OnJogZUp(wxCommandEvent& event) { event.Skip(); }
  virtual void OnJogXMinus(wxCommandEvent& event) { event.Skip(); }
  virtual void OnJogStepChoice(wxCommandEvent& event) { event.Skip(); }
  virtual void OnJogXPlus(wxCommandEvent& event) { event.Skip(); }
  virtual void OnZOriginHere(wxCommandEvent& event) { event.Skip(); }
  virtual void OnXYOriginHere(wxCommandEvent& event) { event.Skip(); }
  virtual void OnJogYMinus(wxCommandEvent& event) { event.Skip(); }
  virtual void OnResetDefaultOrigin(wxCommandEvent& event) { event.Skip(); }
  virtual void OnJogZDown(wxCommandEvent& event) { event.Skip(); }
  virtual void OnEnterCoordinates(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCutNow(wxCommandEvent& event) { event.Skip(); }
  virtual void OnPathPreview(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAreaPreview(wxCommandEvent& event) { event.Skip(); }
  virtual void OnFeedRatePlus(wxCommandEvent& event) { event.Skip(); }
  virtual void OnFeedRateMinus(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSpindleSpeedPlus(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSpindleSpeedMinus(wxCommandEvent& event) { event.Skip(); }

 private:
  void BuildMenus();
  void BuildLeftColumn(wxSizer* body);
  void BuildJogPage();
  void BuildCutPage();
  // The box, the buttons and the value are references to pointers, so the method can set members
  // of the caller's choice, and one body can serve both the feed and the spindle group.
  wxPanel* BuildOverridePanel(wxWindow* parent, const wxString& title, wxStaticBox*& box, wxButton*& plus,
                              wxFittedText*& value, wxButton*& minus);
  void BindHandlers();
  void UnbindHandlers();
};
