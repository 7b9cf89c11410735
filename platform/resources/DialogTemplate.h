#pragma once
// A dialog template in its binary layout, standard (DLGTEMPLATE) or extended (DLGTEMPLATEEX, whose
// second 16-bit word is 0xFFFF), read with every size checked. It answers what a dialog made from
// the template would show, without making a window: the text of a control is the title its item
// carries; a title given as a resource ordinal (an icon, say) is no text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/resources/ResourceTable.h"

namespace resources {

class DialogTemplate {
 public:
  // Nothing unless the bytes hold the whole header and every item the header counts.
  static std::optional<DialogTemplate> Parse(ResourceBytes bytes);

  // In place of GetDlgItemTextW: the text of the first control with this identifier, at most
  // capacity - 1 characters and a terminator; 0 and nothing written when there is no such control.
  int32_t ControlText(uint32_t controlId, wchar_t* buffer, int32_t capacity) const;

 private:
  struct Control {
    uint32_t id = 0;
    std::u16string text;
  };

  std::vector<Control> controls_;
};

}  // namespace resources
