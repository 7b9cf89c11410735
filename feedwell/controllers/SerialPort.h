#pragma once
// A serial device (a path such as "/dev/ttyUSB0") as a byte transport. Each open port owns an I/O
// context run by its own service thread at raised priority, so reads and writes go on while the
// GUI thread is busy. Incoming bytes are gathered into lines up to the delimiter; only complete
// lines, delimiter included, reach Read. A read or write error raises a flag that the controller
// checks on its next update. Include this header only where the port is used: it brings in Asio.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feedwell/controllers/IAsioConnector.h"

class SerialPort : public IAsioConnector {
 public:
  static constexpr size_t ReceiveBufferSize = 512;
  // A line that grows beyond this without its delimiter is dropped, with one log line: no machine
  // sends such a line, and it would hold memory without bound.
  static constexpr size_t LongestLine = 64 * 1024;
  // While this much waits for the reader, the port reads nothing more: a machine that sends faster
  // than its lines are taken waits, as it does at a full serial buffer, and nothing is lost.
  static constexpr size_t ReceivedLimit = 256 * 1024;

  SerialPort() = default;
  ~SerialPort() override;

  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device exclusively (TIOCEXCL) as 8N1 without flow control, trying four times 100 ms
  // apart. False, with an error line, when it cannot be opened or configured. An open port is
  // closed first.
  bool Open(const std::string& portName, int baudRate);
  // Stops and joins the service thread, then closes the device. Safe on a closed port.
  void Close();

  void Write(const std::string& bytes) override;
  bool Read(std::string& out) override;
  void SetReadNotifier(std::function<void()> notifier) override;

  // Bytes from the device wait to be read: the system holds some, or lines read wait for Read.
  bool HasUnreadInput();
  // Set by a read or write error; stays set until the next Open.
  bool HasError() const { return error_.load(); }
  // True when a completed write found nothing more to send and no byte was written since;
  // reading it clears it.
  bool TakeWriteIdle() { return writeIdle_.exchange(false); }

  char GetDelimiter() const { return delimiter_.load(); }
  void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
  // The byte that begins the machine's status reports ('<' on Grbl and Smoothie; 0, the default,
  // for none). A report comes at the line's pace, a few bytes at a time, and would wake the
  // service thread for each: once one is under way, its rest is left to come for a moment and read
  // in one piece. Nothing else can come before its end, so only what follows it waits.
  void SetReportMark(char mark) { reportMark_ = mark; }

 private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  bool OpenDevice(const std::string& portName, boost::system::error_code& error);
  void RunService();
  void StartRead();
  void OnRead(const boost::system::error_code& error, size_t bytesRead);
  void Notify();
  void WritePending();
  void OnWrite(const boost::system::error_code& error);

  // Made by Open, destroyed by Close once the service thread has ended.
  std::unique_ptr<boost::asio::io_context> io_;
  std::optional<WorkGuard> work_;
  std::unique_ptr<boost::asio::serial_port> port_;
  std::thread service_;

  // Guards io_, pending_, batch_ and writing_. A write goes straight to the device from the
  // caller's thread when nothing else is on its way; what the device does not take at once, and
  // what comes meanwhile, the service thread writes in batches.
  std::mutex writeMutex_;
  std::string pending_;
  std::string batch_;
  bool writing_ = false;

  // The service thread's own: the line being received (or the rest of one being dropped) and the
  // read buffer.
  std::string partialLine_;
  bool droppingLine_ = false;
  // The lines completed by one read, on their way to received_.
  std::string complete_;
  char receiveBuffer_[ReceiveBufferSize];
  // Guards received_ and readPaused_.
  std::mutex receiveMutex_;
  std::string received_;
  // No read is outstanding because received_ is full; Read starts the next.
  bool readPaused_ = false;
  // Guards notifier_, which runs under it.
  std::mutex notifierMutex_;
  std::function<void()> notifier_;

  std::atomic<bool> error_{false};
  std::atomic<bool> writeIdle_{false};
  std::atomic<char> delimiter_{'\n'};
  std::atomic<char> reportMark_{0};
};
