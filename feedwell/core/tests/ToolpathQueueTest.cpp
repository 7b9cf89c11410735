/*
 * Pins down how jobs are identified, found and removed, and which signals those calls raise. The
 * signal tests connect lambdas that record what they receive, then compare the record with the
 * calls made, so the connection has to come before the calls it observes. Lookup and removal go by
 * a job's identifier, not its text.
 */
#include "feedwell/core/ToolpathQueue.h"

#include <set>

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include "testing/JobFileText.h"

namespace {

std::shared_ptr<PendingToolpath> Job(const std::string& text) {
  auto job = std::make_shared<PendingToolpath>();
  job->SetText(MakeJobFile(text));
  return job;
}

TEST(PendingToolpath, IdentifiersAreRandomVersion4) {
  std::set<ToolpathId> seen;
  for (int i = 0; i < 200; ++i) {
    const PendingToolpath job;
    // The version sits in the high four bits of byte 6 and the variant in the top two of byte 8:
    // 0x4F >> 4 is 4, and 0xBF >> 6 is 2.
    EXPECT_EQ(job.GetId().data[6] >> 4, 4) << job.GetId();
    EXPECT_EQ(job.GetId().data[8] >> 6, 2) << job.GetId();
    EXPECT_TRUE(seen.insert(job.GetId()).second) << "two jobs share an identifier";
    EXPECT_EQ(job.GetText(), nullptr);
    EXPECT_EQ(job.GetName(), "");
  }
}

TEST(PendingToolpath, NotifyProgressRaisesItsSignal) {
  PendingToolpath job;
  std::vector<std::pair<int, int>> seen;
  job.ProgressChanged.connect([&](int remaining, int total) { seen.emplace_back(remaining, total); });
  job.NotifyProgress(3, 7);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 7}}));
}

TEST(ToolpathQueue, SetCurrentSignalsOnlyARealChange) {
  ToolpathQueue queue;
  EXPECT_FLOAT_EQ(queue.JogStep, 0.05f);
  std::vector<std::shared_ptr<PendingToolpath>> changes;
  queue.CurrentChanged.connect([&](std::shared_ptr<PendingToolpath> job) { changes.push_back(job); });
  const auto a = Job("a");
  queue.SetCurrent(a);
  // Neither the repeat of a nor the null counts as a change: a stays current, and the record ends
  // as a, b.
  queue.SetCurrent(a);
  queue.SetCurrent(nullptr);
  EXPECT_EQ(queue.GetCurrent(), a);
  const auto b = Job("b");
  queue.SetCurrent(b);
  EXPECT_EQ(changes, (std::vector<std::shared_ptr<PendingToolpath>>{a, b}));
}

TEST(ToolpathQueue, PushFindAndRemove) {
  ToolpathQueue queue;
  int queued = 0;
  std::vector<ToolpathId> removed;
  queue.ToolpathQueued.connect([&](std::shared_ptr<PendingToolpath>) { ++queued; });
  queue.ToolpathRemoved.connect([&](const ToolpathId& id) { removed.push_back(id); });
  const auto a = Job("a");
  const auto b = Job("b");
  queue.Push(a);
  queue.Push(b);
  EXPECT_EQ(queued, 2);
  EXPECT_EQ(queue.Find(a->GetId()), a);
  EXPECT_EQ(TextOf(queue.FindText(b->GetId())), "b");
  EXPECT_EQ(queue.Find(PendingToolpath().GetId()), nullptr);
  EXPECT_EQ(queue.FindText(PendingToolpath().GetId()), nullptr);

  const ToolpathId unknown = PendingToolpath().GetId();
  // The removal signal is raised even when nothing matches, so the record starts with unknown,
  // followed by a's identifier.
  queue.Remove(unknown);
  EXPECT_EQ(queue.Find(a->GetId()), a) << "removing an unknown identifier changed the list";
  queue.Remove(a->GetId());
  EXPECT_EQ(queue.Find(a->GetId()), nullptr);
  EXPECT_EQ(queue.Find(b->GetId()), b);
  EXPECT_EQ(removed, (std::vector<ToolpathId>{unknown, a->GetId()}));
}

TEST(ToolpathQueue, JobPushedTwiceIsRemovedWhole) {
  ToolpathQueue queue;
  const auto a = Job("a");
  const auto b = Job("b");
  queue.Push(a);
  queue.Push(b);
  queue.Push(a);  // list: a, b, a
  EXPECT_EQ(queue.Find(a->GetId()), a);
  EXPECT_EQ(TextOf(queue.FindText(a->GetId())), "a");
  // One call must take out both entries of a; erasing just the first match would leave b, a, and
  // Find would still return a.
  queue.Remove(a->GetId());
  EXPECT_EQ(queue.Find(a->GetId()), nullptr) << "every entry with the identifier goes";
  EXPECT_EQ(queue.Find(b->GetId()), b);
}

}  // namespace
