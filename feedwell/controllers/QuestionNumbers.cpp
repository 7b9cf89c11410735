/*
 * Counts up from 1 atomically, so that concurrent callers get different numbers.
 */
#include "feedwell/controllers/QuestionNumbers.h"

#include <atomic>

int NextQuestionNumber() {
  static std::atomic<int> last{0};
  return ++last;
}
