#include "feedwell/controllers/RunningJob.h"

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "feedwell/controllers/QuestionNumbers.h"
#include "foundation/logging/utLogging.h"
#include "support/text/StringHelpers.h"

namespace {

std::shared_ptr<spdlog::logger> Log() { return utGetCategoryLogger("BaseSerialController"); }

}  // namespace

RunningJob::RunningJob(Stream& stream, Signals signals, SilenceWatch& watch, const std::string& port)
    : stream_(stream), signals_(signals), watch_(watch), port_(port) {}

void RunningJob::Reset() {
  tag_ = 0;
  total_ = done_ = answered_ = lastLine_ = 0;
  held_ = false;
  refusedLine_ = refusal_ = 0;
  written_ = closes_ = false;
  allAnswered_ = endShown_ = false;
  question_ = 0;
  awaitsLineAnswer_ = false;
  waitsBefore_ = countedBefore_ = 0;
  unfinished_.AllRun();
}

void RunningJob::Withdraw(const std::string& why) {
  const int question = question_;
  question_ = 0;
  awaitsLineAnswer_ = false;
  if (auto log = Log()) log->info("Question {} is no longer asked: {}", question, why);
  signals_.Withdrawn(question, why);
}

int RunningJob::Start(int countedLines, bool closes) {
  Reset();
  tag_ = ++lastTag_;
  total_ = countedLines;
  closes_ = closes;
  watch_.Restart();
  return tag_;
}

void RunningJob::Forget() { Reset(); }

void RunningJob::Answered(const StreamerReply& reply, const std::string& reason) {
  const StreamerLine& line = *reply.Line;
  if (line.Tag != tag_) {
    // A line of a job that ended before its answer came: nothing waits for it.
    if (reply.Refused) stream_.ReleaseLines(reply.Refusal);
    return;
  }
  if (line.Number < CleanJob::ClosingLineNumber) {
    const int before = -line.Number;
    if (!reply.Refused) {
      waitsBefore_ = countedBefore_ = 0;
      // Answered once the moves before it had run.
      unfinished_.AllRun();
      return;
    }
    End(fmt::format("The machine on {} refused \"{}\", which waits for the job's moves to run before line {}: {}. "
                    "Line {} was not sent.",
                    port_, TrimCopy(line.Text, "\n"), before, reason, before));
    return;
  }
  if (line.Number == CleanJob::ClosingLineNumber) {
    if (!reply.Refused) {
      endShown_ = true;
      unfinished_.AllRun();
      // The state that the machine reports now shows it at rest.
      stream_.AskForStatus();
      return;
    }
    End(fmt::format("The machine on {} refused the line that closes the job, \"{}\": {}. Whether it ran the job's "
                    "last lines is not known.",
                    port_, TrimCopy(line.Text, "\n"), reason));
    return;
  }
  answered_ = line.Count;
  lastLine_ = line.Number;
  if (!reply.Refused) {
    unfinished_.Answered(line.Number, stream_.Rest().SurelyMoves(line.Text));
    if (const std::optional<int> most = stream_.Rest().MostMovesHeld()) unfinished_.Held(*most);
  }
  // The line that waited is answered: its wait is long over.
  if (waitsBefore_ > 0 && line.Number >= waitsBefore_) waitsBefore_ = countedBefore_ = 0;
  if (reply.Refused) {
    const std::string text = TrimCopy(line.Text, "\n");
    if (auto log = Log()) log->warn("The machine refused line {} of the toolpath, \"{}\": {}", line.Number, text, reason);
    refusal_ = reply.Refusal;
    // Lines already on their way may be refused too; the user chooses once, at the first.
    if (held_) return;
    held_ = true;
    refusedLine_ = line.Number;
    // It replaces a question about silence that was still open.
    if (question_ != 0) Withdraw("a refused line asks about the job instead");
    question_ = NextQuestionNumber();
    signals_.LineRefused({question_, line.Number, text, reason, reply.LaterLines});
    return;
  }
  if (!held_) ReportProgress();
}

bool RunningJob::ReportProgress() {
  const int tag = tag_;
  bool reported = false;
  // A slot may end the job, or start another: look at it each time.
  while (tag != 0 && tag_ == tag && done_ < answered_) {
    const int remaining = total_ - done_;
    ++done_;
    reported = true;
    signals_.Progress(remaining, total_);
  }
  if (tag != 0 && tag_ == tag && done_ == total_ && !allAnswered_) {
    // The machine has planned the last line, and may move for a long while yet: the job ends once
    // the closing line is answered, or else once a report after this says it is at rest.
    allAnswered_ = true;
    if (!closes_) stream_.AskForStatus();
  }
  return reported;
}

void RunningJob::WaitsBefore(int line, int countedBefore) {
  waitsBefore_ = line;
  countedBefore_ = countedBefore;
}

void RunningJob::Reported(MachineStateKind state, std::optional<int> movesHeld) {
  if (tag_ == 0) return;
  if (movesHeld) unfinished_.Held(*movesHeld);
  if (allAnswered_) {
    if (stream_.Rest().ShowsJobEnd(state)) endShown_ = true;
    return;
  }
  if (stream_.Rest().Asleep(state)) {
    End(fmt::format("The machine on {} went to sleep, and takes no line until it is reset; the job stopped {}.", port_,
                    Where()));
  }
}

void RunningJob::FinishIfDone() {
  // A refusal that waits for the user's answer holds the job, whatever the machine ran.
  if (tag_ == 0 || !endShown_ || held_ || done_ < total_) return;
  Finish();
}

bool RunningJob::TakesRestart(const StreamerReply& greeting) {
  // A restart that no line of this job brought about, or one while a refusal holds it.
  if (tag_ == 0 || !greeting.Restart || greeting.Restart->Tag() != tag_ || held_) return false;
  if (done_ == total_) {
    // Nothing of the job goes out after the line that restarted the machine, whoever asked.
    if (auto log = Log()) log->info("The machine on {} started afresh after the toolpath's last line", port_);
    // Its closing line, if any, never goes out to the fresh machine.
    stream_.DropLines(tag_, refusal_);
    Finish();
    return true;
  }
  if (!greeting.Restart->Read().Asked) {
    End(fmt::format("The machine on {} left check mode at line {} of the toolpath, which the job had not put it "
                    "into, and started afresh: the job's lines after it would have run for real. The job stopped; "
                    "nothing after line {} was sent.",
                    port_, lastLine_, lastLine_));
    return true;
  }
  if (auto log = Log()) {
    log->info("The machine on {} started afresh after line {} of the toolpath, as it asked; the toolpath goes on",
              port_, lastLine_);
  }
  return true;
}

void RunningJob::Finish() {
  if (question_ != 0) Withdraw("the job has ended");
  Reset();
  watch_.Restart();
  signals_.Finished();
}

void RunningJob::AskAboutSilence(SilenceWatch::Finding finding, int seconds, const StreamerReply& reply) {
  awaitsLineAnswer_ = finding == SilenceWatch::Finding::LineUnanswered;
  const Place place = PlaceOf(reply);
  // What the machine was finishing while only Feedwell's own line waited.
  const std::string moves =
      place.kind == Place::LastMoves ? "the job's last moves" : fmt::format("the moves before line {}", place.line);
  const bool ownLine = place.kind == Place::LastMoves || place.kind == Place::MovesBefore;
  std::string text;
  if (awaitsLineAnswer_ && ownLine) {
    text = fmt::format("The machine on {} reports that it is at rest, but has not confirmed for {} seconds that it has "
                       "finished {}: the answer may have been lost on the line.",
                       port_, seconds, moves);
  } else if (awaitsLineAnswer_) {
    text = fmt::format("The machine on {} reports that it is at rest, but a line sent to it has had no answer for {} "
                       "seconds: the answer may have been lost on the line. The job waits {}.",
                       port_, seconds, WaitsAt(place));
  } else if (ownLine) {
    text = fmt::format("Nothing has come from the machine on {} for {} seconds; it was finishing {}.", port_, seconds,
                       moves);
  } else {
    text = fmt::format("Nothing has come from the machine on {} for {} seconds; the job waits {}.", port_, seconds,
                       WaitsAt(place));
  }
  if (auto log = Log()) log->warn("{}", text);
  question_ = NextQuestionNumber();
  signals_.Silent(question_, text);
}

void RunningJob::Heard(bool answeredLine) {
  if (question_ == 0 || held_ || (awaitsLineAnswer_ && !answeredLine)) return;
  Withdraw(fmt::format(awaitsLineAnswer_ ? "the machine on {} answered the line" : "the machine on {} is heard again",
                       port_));
  // Its silence, if it falls silent again, is its own.
  watch_.Restart();
}

bool RunningJob::IsAsked(int question, const char* answer) const {
  if (question != 0 && question == question_) return true;
  if (auto log = Log()) log->info("The answer \"{}\" to question {} is ignored: that question is no longer asked", answer, question);
  return false;
}

void RunningJob::Continue(int question) {
  if (!IsAsked(question, "go on")) return;
  question_ = 0;
  watch_.Restart();
  if (!held_) {
    if (auto log = Log()) log->info("The toolpath goes on waiting for the machine on {}", port_);
    return;
  }
  if (auto log = Log()) log->info("The toolpath goes on after the machine refused line {}", refusedLine_);
  held_ = false;
  stream_.ReleaseLines(refusal_);
  ReportProgress();
  FinishIfDone();
}

void RunningJob::Stop(int question) {
  if (!IsAsked(question, "stop the job")) return;
  question_ = 0;
  End(held_ ? fmt::format("The job was stopped after the machine refused line {}.", refusedLine_)
            : fmt::format("The job was stopped while the machine on {} did not answer.", port_));
  stream_.HaltMachine();
}

RunningJob::Place RunningJob::PlaceOf(const StreamerReply& reply) const {
  if (tag_ != 0 && reply.Line && !reply.Acknowledges && reply.Line->Tag == tag_) {
    // The oldest line in flight when the reply came.
    const int number = reply.Line->Number;
    if (number > 0) return {Place::Line, number};
    if (number < CleanJob::ClosingLineNumber) return {Place::MovesBefore, -number};
    return {Place::LastMoves, 0};
  }
  // After an answer: what is left in flight follows from what was answered.
  if (tag_ != 0 && !held_) {
    if (allAnswered_ && closes_) return {Place::LastMoves, 0};
    if (waitsBefore_ > 0 && answered_ >= countedBefore_) return {Place::MovesBefore, waitsBefore_};
  }
  return lastLine_ > 0 ? Place{Place::Line, lastLine_} : Place{Place::First, 0};
}

std::string RunningJob::WaitsAt(const Place& place) {
  switch (place.kind) {
    case Place::Line:
      return fmt::format("at line {}", place.line);
    case Place::First:
      return "before its first line";
    case Place::LastMoves:
      return "after its last line, as the machine finished its last moves";
    case Place::MovesBefore:
      return fmt::format("before line {}, as the machine finished the moves before it", place.line);
  }
  return "before its first line";
}

std::string RunningJob::Where() const {
  if (tag_ == 0 || lastLine_ == 0) return "before its first line";
  if (unfinished_.Empty()) return fmt::format("after line {} (the machine had run every line up to it)", lastLine_);
  const int first = unfinished_.First();
  if (first == lastLine_) {
    return fmt::format("at line {} (the last line the machine had taken, which it may not have finished)", first);
  }
  return fmt::format("at line {} (the machine may not have finished lines {} to {}, the last it had taken)", first, first,
                     lastLine_);
}

void RunningJob::End(const std::string& reason) {
  if (tag_ == 0) return;
  if (question_ != 0) Withdraw("the job has ended");
  const int tag = tag_;
  const int refusal = refusal_;
  Reset();
  watch_.Restart();
  stream_.DropLines(tag, refusal);
  if (auto log = Log()) log->warn("{}", reason);
  signals_.Stopped(reason);
}
