// The parent's reader against the replies the dialog program writes.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "quillet/protocol/DialogReply.h"
#include "quillet/protocol/DialogStream.h"

namespace {

// Written out instead of using OutputMarker, so these tests fail if the marker's spelling changes
// on one side only.
const std::string kMarkerLine = "\n<<<#?:***/\\/>>>\n";

// One stored reply for each status, with all four fields compared, so those the status does not
// fill must keep their defaults. In "0 3 4" the 0 is the status, the 3 the number of paths and the
// 4 the byte count of the first path. "0 0 " is a complete multiple selection without a path.
TEST(ReadReply, EveryStatusWithItsPayload) {
  struct Case {
    std::string bytes;
    bool multiSelect;
    DialogStatus status;
    std::vector<std::wstring> paths;
    std::uint32_t code;
    std::wstring message;
  };
  const Case cases[] = {
      {kMarkerLine + "0 8\n/tmp/a.b\n", false, DialogStatus::Ok, {L"/tmp/a.b"}, 0, L""},
      {kMarkerLine + "0 3 4\n/j/a\n4\n/j/b\n4\n/j/c\n", true, DialogStatus::Ok, {L"/j/a", L"/j/b", L"/j/c"}, 0, L""},
      {kMarkerLine + "0 0 ", true, DialogStatus::Ok, {}, 0, L""},
      {kMarkerLine + "1 ", false, DialogStatus::Cancelled, {}, 0, L""},
      {kMarkerLine + "2 ", true, DialogStatus::BadOptions, {}, 0, L""},
      {kMarkerLine + "3 3221225477 ", false, DialogStatus::StructuredException, {}, 0xC0000005, L""},
      {kMarkerLine + "4 23\nstd::runtime_error:boom\n", false, DialogStatus::Exception, {}, 0,
       L"std::runtime_error:boom"},
      {kMarkerLine + "5 ", false, DialogStatus::Abort, {}, 0, L""},
      {kMarkerLine + "6 ", false, DialogStatus::InvalidParameter, {}, 0, L""},
      {kMarkerLine + "7 ", false, DialogStatus::PureCall, {}, 0, L""},
      {"Gtk-Message: noise\n" + kMarkerLine + "1 ", false, DialogStatus::Cancelled, {}, 0, L""},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    DialogReply reply;
    ASSERT_TRUE(ReadReply(in, c.multiSelect, reply)) << c.bytes;
    EXPECT_EQ(c.status, reply.status) << c.bytes;
    EXPECT_EQ(c.paths, reply.paths) << c.bytes;
    EXPECT_EQ(c.code, reply.exceptionCode) << c.bytes;
    EXPECT_EQ(c.message, reply.message) << c.bytes;
  }
}

// The records break off at successive places: before the marker, before the status, before or
// inside the payload. "0 9" announces nine bytes where five follow, and "0 3 4" promises three
// paths and brings one. The last two are complete but carry the unknown statuses 8 and -1.
TEST(ReadReply, FalseForIncompleteOrUnknownRecords) {
  for (const std::string& bytes :
       {std::string(), std::string("1 "), kMarkerLine, kMarkerLine + "0 ", kMarkerLine + "0 9\n/tmp\n",
        kMarkerLine + "0 3 4\n/j/a\n", kMarkerLine + "3 ", kMarkerLine + "8 ", kMarkerLine + "-1 "}) {
    // Only the record with "0 3" is read as a multiple selection; the others would otherwise need
    // a path count after an Ok status.
    std::istringstream in(bytes);
    DialogReply reply;
    EXPECT_FALSE(ReadReply(in, bytes.find("0 3") != std::string::npos, reply)) << bytes;
  }
}

// The count is the largest 64-bit number and one path follows. Reserving room for the count would
// throw; the loop instead ends at the second path, which is missing.
TEST(ReadReply, AHugeCountAllocatesNothingUpFront) {
  std::istringstream in(kMarkerLine + "0 18446744073709551615 4\n/j/a\n");
  DialogReply reply;
  EXPECT_FALSE(ReadReply(in, true, reply));
}

TEST(BothHalves, RequestOutAndReplyBack) {
  DialogOptions request;
  request.multiSelect = true;
  request.title = L"Pick jobs";
  std::stringstream toChild;
  WriteOptions(toChild, request);

  DialogOptions received;
  ASSERT_TRUE(ReadOptions(toChild, received));
  std::stringstream toParent;
  // The last stray line has no line end; the one that WriteMarker puts first closes it.
  toParent << "stray line\nno line end";
  // The calls run from the inside out: marker, status, then the count of the two paths.
  WriteValue(WriteValue(WriteMarker(toParent), DialogStatus::Ok), std::uint64_t{2});
  WriteLengthPrefixedString(toParent, L"/jobs/\u00e4.nc");
  WriteLengthPrefixedString(toParent, L"/jobs/b.nc");

  DialogReply reply;
  ASSERT_TRUE(ReadReply(toParent, request.multiSelect, reply));
  EXPECT_EQ(DialogStatus::Ok, reply.status);
  EXPECT_EQ((std::vector<std::wstring>{L"/jobs/\u00e4.nc", L"/jobs/b.nc"}), reply.paths);
}

}  // namespace
