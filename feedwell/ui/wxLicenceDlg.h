#pragma once
// The licences dialog: shows the licences text that ships beside the program ("../licenses.txt"
// from the executable's folder).

#include <string>

#include "feedwell/ui/wxLicenceBaseDlg.h"

class wxLicenceDlg : public wxLicenceBaseDlg {
 public:
  explicit wxLicenceDlg(wxWindow* parent);

  // The licences file of the running program.
  static std::string LicencesFilePath();
};
