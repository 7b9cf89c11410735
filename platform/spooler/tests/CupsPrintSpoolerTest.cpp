#include "platform/spooler/CupsPrintSpooler.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include "testing/CupsServer.h"
#include "testing/ScopedEnvironment.h"

namespace {

constexpr std::chrono::seconds kJobBound{30};

class CupsPrintSpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    environment_.Set("CUPS_SERVER", server_.Socket());
    // libcups keeps the server a thread first used, here an earlier case's scheduler, which is
    // gone; without one chosen it reads CUPS_SERVER again.
    cupsSetServer(nullptr);
  }

  // A job on the test queue with the bytes written into its document.
  std::unique_ptr<platform::IPrintQueue> Write(const std::string& bytes) {
    std::string error;
    std::unique_ptr<platform::IPrintQueue> queue = spooler_.OpenQueue("DE-3", error);
    EXPECT_TRUE(queue) << error;
    std::size_t written = 0;
    if (!queue || !queue->CreateJob("Feed-well") || !queue->StartDocument() ||
        !queue->Write(bytes, written)) {
      ADD_FAILURE() << (queue ? queue->LastError() : error);
      return nullptr;
    }
    EXPECT_EQ(written, bytes.size());
    return queue;
  }

  // Ends the job the way the DE-3 controller does, whatever was done before.
  static void End(platform::IPrintQueue& queue) {
    queue.EndDocument();
    queue.EndJob();
    queue.Close();
  }

  // One whole job through every step.
  void Spool(const std::string& bytes) {
    std::unique_ptr<platform::IPrintQueue> queue = Write(bytes);
    ASSERT_TRUE(queue);
    EXPECT_TRUE(queue->FinishDocument()) << queue->LastError();
    End(*queue);
  }

  CupsServer server_{"DE-3"};
  ScopedEnvironment environment_;
  platform::CupsPrintSpooler spooler_;
};

TEST_F(CupsPrintSpoolerTest, RawJobReachesTheDeviceUnchanged) {
  std::string bytes = "G21\r\nG0 X1.5 Y-2\nM30\n";
  bytes += std::string("\0\x7f\x80\xff", 4);
  bytes += std::string(100000, 'x');
  Spool(bytes);
  std::string received;
  ASSERT_TRUE(server_.WaitForJob(received, kJobBound)) << server_.Log();
  EXPECT_EQ(received, bytes);
}

TEST_F(CupsPrintSpoolerTest, UnknownQueueGivesTheSpoolersReason) {
  std::string error;
  EXPECT_FALSE(spooler_.OpenQueue("NoSuchQueue", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(CupsPrintSpoolerTest, UnfinishedDocumentIsCancelledNotPrinted) {
  std::unique_ptr<platform::IPrintQueue> unfinished = Write("G0 X1\nG0 X");
  ASSERT_TRUE(unfinished);
  End(*unfinished);
  // Jobs print in order, so a printed partial job would arrive before this one.
  Spool("M30\n");
  std::string received;
  ASSERT_TRUE(server_.WaitForJob(received, kJobBound)) << server_.Log();
  EXPECT_EQ(received, "M30\n");
}

}  // namespace
