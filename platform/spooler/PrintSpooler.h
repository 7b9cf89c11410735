#pragma once
// A raw job to a named print queue, in the spooler's own steps, so that a caller can end a job
// and close the queue whichever step fails. Each failing step leaves the spooler's reason in
// LastError (or in the error text of OpenQueue).

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class IPrintQueue {
 public:
  virtual ~IPrintQueue() = default;

  virtual bool CreateJob(const std::string& title) = 0;
  // Starts the job's one document, in the raw format: the bytes reach the device unchanged.
  virtual bool StartDocument() = 0;
  // Writes the bytes into the document; written tells how many the spooler took.
  virtual bool Write(const std::string& bytes, std::size_t& written) = 0;
  // Hands the complete document over; only then does the job print.
  virtual bool FinishDocument() = 0;
  // Ends the document; one that was started and not finished is abandoned.
  virtual void EndDocument() = 0;
  // Ends the job; one whose document was not finished is cancelled, so nothing partial prints.
  virtual void EndJob() = 0;
  virtual void Close() = 0;

  virtual std::string LastError() const = 0;
};

class IPrintSpooler {
 public:
  virtual ~IPrintSpooler() = default;

  // The named queue, or null with the spooler's reason in error.
  virtual std::unique_ptr<IPrintQueue> OpenQueue(const std::string& name, std::string& error) = 0;
};

}  // namespace platform
