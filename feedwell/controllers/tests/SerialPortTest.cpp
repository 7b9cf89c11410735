#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>

#include "feedwell/controllers/SerialPort.h"
#include "testing/LogCapture.h"
#include "testing/PseudoTerminal.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;

// Waits, within seconds, until the condition holds.
template <typename Condition>
bool Eventually(Condition condition) {
  return WaitUntil(condition, 10s, 1ms);
}

// Collects what Read hands over, woken by the port's notifier.
class LineCollector {
 public:
  explicit LineCollector(SerialPort& port) : port_(port) {
    port_.SetReadNotifier([this] {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++notices_;
      }
      arrived_.notify_all();
    });
  }
  ~LineCollector() { port_.SetReadNotifier({}); }

  // Reads until the text gathered so far has at least length bytes.
  bool WaitFor(size_t length) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(10s);
    for (;;) {
      // Noted before reading: a notice that comes after the read is not missed.
      int seen = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen = notices_;
      }
      std::string bytes;
      if (port_.Read(bytes)) text_ += bytes;
      if (text_.size() >= length) return true;
      std::unique_lock<std::mutex> lock(mutex_);
      if (!arrived_.wait_until(lock, deadline, [&] { return notices_ != seen; })) return false;
    }
  }
  const std::string& Text() const { return text_; }

 private:
  SerialPort& port_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  int notices_ = 0;
  std::string text_;
};

TEST(SerialPort, OpensThePseudoTerminalExclusivelyAndGivesItBack) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));

  // Root may open an exclusive terminal anyway, so ask the terminal itself.
  const int other = ::open(device.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  int exclusive = 0;
  ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  termios settings{};
  ASSERT_EQ(::tcgetattr(other, &settings), 0);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "8N1, no flow control";
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);

  port.Close();
  ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ::close(other);
  EXPECT_TRUE(port.Open(device.SlaveName(), 9600)) << "and opens again";
}

TEST(SerialPort, PortThatCannotBeOpenedGivesFalseAndOneErrorLine) {
  LogCapture log;
  TemporaryFolder folder;
  SerialPort port;
  const std::string name = folder.Native() + "/ttyNothing";
  EXPECT_FALSE(port.Open(name, 115200));
  port.Close();
  EXPECT_EQ(log.Count("[SerialPort] [error] Error : Failed to open serial connection to " + name),
            1);
}

TEST(SerialPort, NotAnAttachedTerminalIsRefused) {
  TemporaryFolder folder;
  SerialPort port;
  EXPECT_FALSE(port.Open(folder.WriteFile("plain", "").string(), 115200));
}

TEST(SerialPort, WritesArriveInOrderFromTwoThreads) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  const int count = 2000;
  auto writer = [&](char tag) {
    for (int i = 0; i < count; ++i) port.Write(std::string(1, tag) + std::to_string(i) + "\n");
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  ASSERT_TRUE(device.ReadUntil([&](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') == 2 * count;
  }));
  int nextA = 0;
  int nextB = 0;
  std::istringstream lines(device.Received());
  for (std::string line; std::getline(lines, line);) {
    int& next = line[0] == 'a' ? nextA : nextB;
    EXPECT_EQ(line.substr(1), std::to_string(next++)) << "each writer's bytes keep their order";
  }
  EXPECT_EQ(nextA, count);
  EXPECT_EQ(nextB, count);
  EXPECT_TRUE(Eventually([&] { return port.TakeWriteIdle(); })) << "idle once all went out";
  EXPECT_FALSE(port.TakeWriteIdle()) << "reading the flag cleared it";
}

TEST(SerialPort, ReadHandsOverWholeLinesWithTheirLineFeeds) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  LineCollector collector(port);

  for (const char* piece : {"o", "k\r", "\nok", "\r\n", "Grbl 1.1h\n", "partial"}) {
    device.Write(piece);
  }
  ASSERT_TRUE(collector.WaitFor(18));
  EXPECT_EQ(collector.Text(), "ok\r\nok\r\nGrbl 1.1h\n") << "LF-only lines keep their boundary";
  device.Write(" line\n");
  ASSERT_TRUE(collector.WaitFor(31));
  EXPECT_EQ(collector.Text(), "ok\r\nok\r\nGrbl 1.1h\npartial line\n")
      << "bytes before a line feed wait for it";
}

// How often the port's own thread has been woken so far (its context switches); -1 before it has
// its name.
long ServiceThreadWakes() {
  for (const auto& task : boost::filesystem::directory_iterator("/proc/self/task")) {
    if (TemporaryFolder::ReadFile(task.path() / "comm") != "serial-port\n") continue;
    std::istringstream status(TemporaryFolder::ReadFile(task.path() / "status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
  }
  return -1;
}

// A status report comes at the line's pace, a few bytes at a time: with its mark set, the port
// reads it whole a moment later instead of waking for every piece, and loses nothing around it.
TEST(SerialPort, AReportThatComesInPiecesIsReadWholeWithoutAWakeForEachPiece) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  port.SetReportMark('<');
  LineCollector collector(port);
  const std::string report = "<Idle|MPos:0.000,0.000,0.000|Bf:15,128|FS:0,0|WCO:0.000,0.000,0.000>\r\n";
  ASSERT_TRUE(Eventually([] { return ServiceThreadWakes() >= 0; })) << "no thread named serial-port";
  const long before = ServiceThreadWakes();
  // A byte a millisecond, kept to the clock: a writer held up by a busy machine catches up, as a
  // line's bytes keep their pace.
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < report.size(); ++i) {
    std::this_thread::sleep_until(start + i * 1ms);
    device.Write(std::string(1, report[i]));
  }
  device.Write("ok\r\n");
  ASSERT_TRUE(collector.WaitFor(report.size() + 4));
  EXPECT_EQ(collector.Text(), report + "ok\r\n");
  // A wake for each of its pieces would be some seventy.
  EXPECT_LT(ServiceThreadWakes() - before, static_cast<long>(report.size() / 3));
}

// A streamer answers on the port's own thread: its notifier reads what came and writes at once.
TEST(SerialPort, NotifierMayReadAndWriteOnThePortsThread) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  port.SetReadNotifier([&] {
    std::string bytes;
    if (port.Read(bytes)) port.Write("echo " + bytes);
  });
  device.Write("ping\n");
  EXPECT_TRUE(device.ReadUntil([](const std::string& text) { return text == "echo ping\n"; }));
  port.SetReadNotifier({});
}

TEST(SerialPort, ALineBeyondTheLongestIsDroppedWithOneLogLine) {
  LogCapture log;
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  LineCollector collector(port);
  // Three times the longest line without its line feed, in pieces as a board sends them.
  const std::string piece(4096, 'x');
  for (size_t sent = 0; sent < 3 * SerialPort::LongestLine; sent += piece.size()) device.Write(piece);
  device.Write("tail of it\nok\r\n");
  ASSERT_TRUE(collector.WaitFor(4));
  EXPECT_EQ(collector.Text(), "ok\r\n") << "nothing of the long line, the next one whole";
  EXPECT_EQ(log.Count("[warning] A line of more than 65536 bytes from the machine was dropped"), 1);
}

// A machine that sends faster than its lines are taken waits: the port holds a bounded amount, reads
// on once the reader has taken it, and loses nothing.
TEST(SerialPort, AFloodWaitsForTheReaderAndLosesNothing) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  std::string flood;
  for (int i = 0; flood.size() < 4 * SerialPort::ReceivedLimit; ++i) flood += "line " + std::to_string(i) + "\r\n";
  std::thread writer([&] { device.Write(flood); });
  std::this_thread::sleep_for(ForThisBuild(300ms));
  std::string first;
  ASSERT_TRUE(Eventually([&] { return port.Read(first); }));
  EXPECT_LE(first.size(), SerialPort::ReceivedLimit + SerialPort::ReceiveBufferSize) << "held, not gathered";
  std::string text = first;
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(20s);
  while (text.size() < flood.size() && std::chrono::steady_clock::now() < deadline) {
    std::string bytes;
    if (port.Read(bytes)) {
      text += bytes;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  writer.join();
  EXPECT_TRUE(text == flood) << text.size() << " of " << flood.size() << " bytes";
}

// What the device sent and nothing has taken yet is told: lines that wait for Read, and bytes that
// the system still holds while the port waits for its reader.
TEST(SerialPort, TellsWhatWaitsUnread) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  EXPECT_FALSE(port.HasUnreadInput());
  device.Write("ok\r\n");
  const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(10s);
  while (!port.HasUnreadInput() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(port.HasUnreadInput());
  std::string bytes;
  while (!port.Read(bytes) && std::chrono::steady_clock::now() < deadline) {
    EXPECT_TRUE(port.HasUnreadInput()) << "held by the system until the port has read it";
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(bytes, "ok\r\n");
  EXPECT_FALSE(port.HasUnreadInput());

  std::string flood;
  for (int i = 0; flood.size() < 2 * SerialPort::ReceivedLimit; ++i) flood += "line " + std::to_string(i) + "\r\n";
  std::thread writer([&] { device.Write(flood); });
  EXPECT_TRUE(Eventually([&] { return port.HasUnreadInput(); }));
  std::string text;
  while (text.size() < flood.size() && std::chrono::steady_clock::now() < deadline + ForThisBuild(10s)) {
    if (port.Read(bytes)) {
      text += bytes;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  writer.join();
  EXPECT_EQ(text.size(), flood.size());
  EXPECT_FALSE(port.HasUnreadInput()) << "all of it read";
}

TEST(SerialPort, UnpluggingRaisesTheErrorFlag) {
  PseudoTerminal device;
  SerialPort port;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  EXPECT_FALSE(port.HasError());
  device.CloseMaster();
  EXPECT_TRUE(Eventually([&] { return port.HasError(); }));
  port.Close();
}

TEST(SerialPort, CloseIsSafeWhenClosedAndRepeated) {
  SerialPort port;
  port.Close();
  port.Close();
  port.Write("dropped");
  std::string out;
  EXPECT_FALSE(port.Read(out));
  EXPECT_TRUE(out.empty());

  PseudoTerminal device;
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200));
  ASSERT_TRUE(port.Open(device.SlaveName(), 115200)) << "an open port is closed first";
  port.Write("after reopen\n");
  EXPECT_TRUE(device.ReadUntil([](const std::string& text) { return text == "after reopen\n"; }))
      << device.Received();
  port.Close();
  port.Close();
}

}  // namespace
