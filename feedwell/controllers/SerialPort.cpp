#include "feedwell/controllers/SerialPort.h"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>
#include <spdlog/logger.h>

#include "foundation/logging/utLogging.h"

namespace {

constexpr int kOpenAttempts = 4;
constexpr std::chrono::milliseconds kOpenRetryDelay(100);
// How long the rest of a status report under way is left to come: a Grbl report of about 90
// bytes takes 8 ms at 115200 baud. What follows the report waits no longer than this.
constexpr std::chrono::milliseconds kRestOfReportWait(8);
// The highest priority an ordinary thread can have; refused without the right to raise it,
// which is no error.
constexpr int kServiceThreadNice = -20;

std::shared_ptr<spdlog::logger> Log() { return utGetCategoryLogger("SerialPort"); }

void LogError(const char* what, const std::string& portName, const boost::system::error_code& e) {
  if (auto log = Log()) {
    log->error("Error : Failed to {} serial connection to {}, {}({} - {})", what, portName,
               e.message(), e.value(), e.category().name());
  }
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& portName, int baudRate) {
  if (auto log = Log()) log->debug("({}) Attempting to open port {}", fmt::ptr(this), portName);
  if (port_ && port_->is_open()) {
    if (auto log = Log()) {
      log->debug("Warning : Port is already opened. Closing before attempting to open new one...");
    }
    Close();
  }
  error_ = false;
  writeIdle_ = false;
  partialLine_.clear();
  droppingLine_ = false;
  {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    received_.clear();
    readPaused_ = false;
  }

  auto io = std::make_unique<boost::asio::io_context>();
  port_ = std::make_unique<boost::asio::serial_port>(*io);
  boost::system::error_code error;
  for (int attempt = 1; !OpenDevice(portName, error); ++attempt) {
    if (attempt == kOpenAttempts) {
      LogError("open", portName, error);
      port_.reset();
      return false;
    }
    std::this_thread::sleep_for(kOpenRetryDelay);
  }

  using boost::asio::serial_port_base;
  const auto failed = [&] {
    LogError("configure", portName, error);
    port_.reset();
    return false;
  };
  if (port_->set_option(serial_port_base::baud_rate(baudRate), error)) return failed();
  if (port_->set_option(serial_port_base::character_size(8), error)) return failed();
  if (port_->set_option(serial_port_base::flow_control(serial_port_base::flow_control::none),
                        error)) {
    return failed();
  }
  if (port_->set_option(serial_port_base::parity(serial_port_base::parity::none), error)) {
    return failed();
  }
  if (port_->set_option(serial_port_base::stop_bits(serial_port_base::stop_bits::one), error)) {
    return failed();
  }

  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    pending_.clear();
    batch_.clear();
    writing_ = false;
    io_ = std::move(io);
  }
  StartRead();
  work_.emplace(io_->get_executor());
  try {
    service_ = std::thread([this] { RunService(); });
  } catch (const std::system_error& e) {
    if (auto log = Log())
      log->error("Error : Failed to start the serial port thread: {}", e.what());
    Close();
    return false;
  }
  return true;
}

bool SerialPort::OpenDevice(const std::string& portName, boost::system::error_code& error) {
  if (port_->open(portName, error)) return false;
  // Exclusive use: no other program may open the device while this one holds it.
  if (::ioctl(port_->native_handle(), TIOCEXCL) != 0) {
    error.assign(errno, boost::system::system_category());
    boost::system::error_code ignored;
    port_->close(ignored);
    return false;
  }
  return true;
}

void SerialPort::Close() {
  if (auto log = Log()) log->debug("({}) Attempting to stop port", fmt::ptr(this));
  if (!io_ || io_->stopped()) {
    if (auto log = Log()) log->debug("Warning: IO service already stopped");
  } else {
    work_.reset();
    io_->stop();
  }
  // The service thread is gone before anything it uses is touched.
  if (service_.joinable()) service_.join();
  if (!port_ || !port_->is_open()) {
    if (auto log = Log()) log->debug("Warning: Serial port already closed");
  } else {
    boost::system::error_code ignored;
    port_->cancel(ignored);
    // The exclusive mark can outlive the descriptor (a pseudo-terminal keeps it): give it back.
    ::ioctl(port_->native_handle(), TIOCNXCL);
    port_->close(ignored);
  }
  std::lock_guard<std::mutex> lock(writeMutex_);
  work_.reset();
  port_.reset();
  io_.reset();
}

void SerialPort::RunService() {
  ::pthread_setname_np(::pthread_self(), "serial-port");
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kServiceThreadNice);
  for (;;) {
    try {
      io_->run();
      if (auto log = Log()) log->debug("Service stopped");
      return;
    } catch (const std::exception& e) {
      if (auto log = Log()) log->error("Exception thrown from service: {}", e.what());
    } catch (...) {
      if (auto log = Log()) log->error("Unknown exception thrown from service");
    }
  }
}

void SerialPort::Write(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (!io_ || bytes.empty()) return;
  writeIdle_ = false;
  if (writing_ || !pending_.empty()) {
    pending_ += bytes;
    return;
  }
  // Nothing is on its way: write at once from this thread and leave the service thread only
  // what the device did not take.
  const ssize_t written = ::write(port_->native_handle(), bytes.data(), bytes.size());
  if (written == static_cast<ssize_t>(bytes.size())) {
    writeIdle_ = true;
    return;
  }
  if (written < 0 && errno != EAGAIN && errno != EINTR) {
    if (auto log = Log()) log->error("Error sending data: {}", std::strerror(errno));
    error_ = true;
    return;
  }
  pending_.assign(bytes, written > 0 ? static_cast<size_t>(written) : 0, std::string::npos);
  writing_ = true;
  boost::asio::post(*io_, [this] { WritePending(); });
}

bool SerialPort::HasUnreadInput() {
  {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    if (!received_.empty()) return true;
  }
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (!io_ || !port_ || !port_->is_open()) return false;
  int waiting = 0;
  return ::ioctl(port_->native_handle(), FIONREAD, &waiting) == 0 && waiting > 0;
}

bool SerialPort::Read(std::string& out) {
  out.clear();
  bool resume = false;
  {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    if (received_.empty()) return false;
    out.swap(received_);
    std::swap(resume, readPaused_);
  }
  if (resume) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (io_) boost::asio::post(*io_, [this] { StartRead(); });
  }
  return true;
}

void SerialPort::SetReadNotifier(std::function<void()> notifier) {
  std::lock_guard<std::mutex> lock(notifierMutex_);
  notifier_ = std::move(notifier);
}

// Outside the receive lock: the notifier may read (and write) at once, on this thread.
void SerialPort::Notify() {
  std::lock_guard<std::mutex> lock(notifierMutex_);
  if (notifier_) notifier_();
}

void SerialPort::WritePending() {
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    batch_.swap(pending_);
    pending_.clear();
  }
  boost::asio::async_write(
      *port_, boost::asio::buffer(batch_),
      [this](const boost::system::error_code& error, size_t) { OnWrite(error); });
}

void SerialPort::OnWrite(const boost::system::error_code& error) {
  if (error == boost::asio::error::operation_aborted) return;  // our own Close
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    batch_.clear();
    more = !error && !pending_.empty();
    if (more) {
      // Bytes that came while the batch was out go together in the next one.
      batch_.swap(pending_);
    } else {
      writing_ = false;
      writeIdle_ = !error;
    }
  }
  if (error) {
    if (auto log = Log()) log->error("Error sending data: {}", error.message());
    error_ = true;
    return;
  }
  if (more) {
    boost::asio::async_write(
        *port_, boost::asio::buffer(batch_),
        [this](const boost::system::error_code& error, size_t) { OnWrite(error); });
  }
}

void SerialPort::StartRead() {
  if (!port_->is_open()) return;
  port_->async_read_some(boost::asio::buffer(receiveBuffer_, ReceiveBufferSize),
                         [this](const boost::system::error_code& error, size_t bytesRead) {
                           OnRead(error, bytesRead);
                         });
}

void SerialPort::OnRead(const boost::system::error_code& error, size_t bytesRead) {
  if (!port_->is_open()) return;
  if (error) {
    if (error == boost::asio::error::operation_aborted) return;  // our own Close
    if (auto log = Log()) log->error("Error receiving data: {}", error.message());
    error_ = true;
    return;
  }
  // Complete lines go to the reader, a piece between delimiters at a time; the bytes after the
  // last delimiter wait for the rest of their line.
  const char delimiter = delimiter_.load();
  const char* const bytes = receiveBuffer_;
  for (size_t start = 0; start < bytesRead;) {
    const auto* found = static_cast<const char*>(std::memchr(bytes + start, delimiter, bytesRead - start));
    const size_t end = found ? static_cast<size_t>(found - bytes) : bytesRead;
    if (!droppingLine_ && partialLine_.size() + (end - start) > LongestLine) {
      if (auto log = Log()) log->warn("A line of more than {} bytes from the machine was dropped", LongestLine);
      std::string().swap(partialLine_);
      droppingLine_ = true;
    }
    if (!found) {
      if (!droppingLine_) partialLine_.append(bytes + start, end - start);
      break;
    }
    if (!droppingLine_) {
      complete_ += partialLine_;
      complete_.append(bytes + start, end + 1 - start);
    }
    partialLine_.clear();
    droppingLine_ = false;
    start = end + 1;
  }
  bool pause = false;
  if (!complete_.empty()) {
    {
      std::lock_guard<std::mutex> lock(receiveMutex_);
      // The reader mostly took everything: then the buffers trade places and nothing is copied.
      if (received_.empty()) {
        received_.swap(complete_);
      } else {
        received_ += complete_;
      }
      pause = readPaused_ = received_.size() >= ReceivedLimit;
    }
    complete_.clear();
    Notify();
  }
  if (pause) return;
  // Asleep rather than on a timer: the reactor would wake for every piece that comes meanwhile. A
  // full buffer means that more is there already.
  const char mark = reportMark_.load();
  if (mark != 0 && bytesRead < ReceiveBufferSize && !partialLine_.empty() && partialLine_[0] == mark)
    std::this_thread::sleep_for(kRestOfReportWait);
  StartRead();
}
