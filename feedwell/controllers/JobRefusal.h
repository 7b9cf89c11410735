#pragma once
// Why a machine does not take a text as a job, or a line of it.

#include <string>

struct JobRefusal {
  // The line of the text (from 1), or 0 when the text as a whole is refused.
  int Line = 0;
  // Says what is wrong, as the predicate of a sentence: "holds NUL bytes", "is 313 characters
  // long ...".
  std::string Reason;

  // "line 12 holds ...", or "it holds ..." for the whole text.
  std::string Describe() const;
};
