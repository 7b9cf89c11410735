#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/testing.h>

#include "feedwell/ui/wxHelpAboutDlg.h"
#include "feedwell/ui/wxLicenceDlg.h"
#include "testing/wx/WxTestHelpers.h"

namespace {

class AboutProbe : public wxHelpAboutDlg {
 public:
  using wxHelpAboutDlg::wxHelpAboutDlg;
  wxString Version() const { return m_versionValue->GetLabel(); }
  wxString Built() const { return m_buildValue->GetLabel(); }
  void ClickMoreInfo() {
    wxCommandEvent click(wxEVT_BUTTON, m_moreInfoButton->GetId());
    click.SetEventObject(m_moreInfoButton);
    m_moreInfoButton->GetEventHandler()->ProcessEvent(click);
  }
};

class LicenceProbe : public wxLicenceDlg {
 public:
  using wxLicenceDlg::wxLicenceDlg;
  wxStyledTextCtrl* View() const { return m_textView; }
};

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST(HelpAboutDlg, ShowsTheGivenVersionAndBuildAndOpensTheLicences) {
  auto* about = new AboutProbe(nullptr, L"3.03 (Build 208.12326.1475)", L"Jun 15 2023");
  EXPECT_EQ("About Feedwell", about->GetTitle());
  EXPECT_EQ("3.03 (Build 208.12326.1475)", about->Version());
  EXPECT_EQ("Jun 15 2023", about->Built());
  EXPECT_TRUE(about->GetIcons().GetIconCount() > 0);
  about->Show();
  for (const std::string& problem : FindLayoutProblems(about)) ADD_FAILURE() << problem;
  EXPECT_TRUE(SaveScreenshot(about, ScreenshotFolder() + "/about.png"));
  wxTEST_DIALOG(about->ClickMoreInfo(), wxExpectDismissableModal<wxLicenceDlg>(wxID_OK));
  EXPECT_TRUE(about->IsShown()) << "the About dialog stays open behind the licences";
  about->Destroy();
}

TEST(LicenceDlg, ShowsTheLicencesFileBesideTheProgramReadOnly) {
  const std::string path = wxLicenceDlg::LicencesFilePath();
  const std::string text = ReadAll(path);
  ASSERT_FALSE(text.empty()) << path;
  auto* licences = new LicenceProbe(nullptr);
  EXPECT_EQ("Licenses", licences->GetTitle());
  EXPECT_EQ(text, licences->View()->GetText().utf8_string());
  EXPECT_TRUE(licences->View()->GetReadOnly());
  licences->Show();
  for (const std::string& problem : FindLayoutProblems(licences)) ADD_FAILURE() << problem;
  EXPECT_TRUE(SaveScreenshot(licences, ScreenshotFolder() + "/licences.png"));
  licences->Destroy();
}

TEST(LicenceDlg, FileIsFoundFromTheExecutablesFolderNotTheWorkingFolder) {
  const std::string before = wxGetCwd().utf8_string();
  ASSERT_TRUE(wxSetWorkingDirectory("/"));
  const std::string path = wxLicenceDlg::LicencesFilePath();
  wxSetWorkingDirectory(wxString::FromUTF8(before));
  EXPECT_EQ(std::string(FEEDWELL_BUILD_FOLDER) + "/licenses.txt", path);
}
