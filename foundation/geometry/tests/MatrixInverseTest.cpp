// The inverse, and the report of a zero pivot through the application logger.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/applog/utLogMessage.h"
#include "foundation/applog/utLogger.h"
#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"
#include "testing/CollectingLogTarget.h"

namespace {

// Lets each test check the error lines logged along with the inverse it gets back.
class MatrixInverse : public ::testing::Test {
 protected:
  void SetUp() override { utLogger::GetInstance()->AddTarget(&target_); }

  std::vector<std::wstring> Reports() const { return target_.Texts(utLogMessage::kError); }

  CollectingLogTarget target_;
};

// Texts are compared whole, so the prefix and the closing newline count too.
const std::wstring kSingular3 = L"Geometry geMatrix3::inverse: singular matrix; can't invert\n";
const std::wstring kSingular4 = L"Geometry geMatrix4::inverse: singular matrix; can't invert\n";

TEST_F(MatrixInverse, RegularMatrices) {
  const geMatrix3 diagonal({2, 0, 0}, {0, 4, 0}, {0, 0, 8});
  EXPECT_EQ(diagonal.inverse(), geMatrix3({0.5, 0, 0}, {0, 0.25, 0}, {0, 0, 0.125}));
  // The determinant is 1, so the exact inverse has whole entries and rounding stays far below the
  // tolerance.
  const geMatrix3 m({1, 2, 3}, {0, 1, 4}, {5, 6, 0});
  EXPECT_TRUE((m * m.inverse()).IsIdentity(1e-12));
  EXPECT_TRUE((m.inverse() * m).IsIdentity(1e-12));
  EXPECT_EQ(m, geMatrix3({1, 2, 3}, {0, 1, 4}, {5, 6, 0})) << "the source is not changed";
  // Pivots found by exchanging rows: 5 below two zeros; 3 ahead of the tying -3.
  const geMatrix3 exchanged({0, 1, 2}, {0, 3, 1}, {5, 1, 1});
  EXPECT_TRUE((exchanged * exchanged.inverse()).IsIdentity(1e-12));
  const geMatrix3 tie({3, 1, 2}, {-3, 4, 1}, {1, 1, 5});
  EXPECT_TRUE((tie * tie.inverse()).IsIdentity(1e-12));

  const geMatrix4 t = geMatrix4::translation({1, 2, 3}).multiply(
      geMatrix4::rotation({0, 0.6, 0.8}, 35).multiply(geMatrix4::scale({2, 3, 4})));
  EXPECT_TRUE(t.multiply(t.inverse()).IsIdentity(1e-12));
  // Each diagonal entry is 0, so pivots come only from exchanging rows: 0 with 3, then 1 with 2.
  // The matrix is its own inverse.
  const geMatrix4 swapped({0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0});
  EXPECT_EQ(swapped.inverse(), swapped);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MatrixInverse, ZeroPivotIsReportedOnceAndGivesNaN) {
  // The zero pivot doesn't end the work: the report is logged, the elimination goes on, and NaN
  // spreads into every entry.
  const geMatrix3 singular = geMatrix3({1, 0, 0}, {0, 0, 0}, {0, 0, 1}).inverse();
  EXPECT_EQ(Reports(), std::vector<std::wstring>{kSingular3})
      << "at the second column; the later pivot is NaN, not zero";
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isnan(singular.Row(i)[j])) << i << j;
  }
  // Reports add up within a test, so the earlier 3x3 line is still expected first.
  const geMatrix4 zero4 = geMatrix4(0.0).inverse();
  EXPECT_EQ(Reports(), (std::vector<std::wstring>{kSingular3, kSingular4}));
  EXPECT_TRUE(std::isnan(zero4.Row(3).w));
}

// Only a pivot equal to 0 is reported. The reciprocal of 1e-300 still fits in a double, so a
// nearly singular matrix gives huge entries without a word in the log.
TEST_F(MatrixInverse, TinyPivotIsNotReported) {
  const geMatrix3 nearlySingular({1e-300, 0, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_DOUBLE_EQ(nearlySingular.inverse().Row(0).x, 1e300);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
