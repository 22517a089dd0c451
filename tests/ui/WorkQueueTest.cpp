// The window's work queue, without any window: order, cancelling, dropping
// replaced work and waiting for all of it.
#include <QThread>

#include <atomic>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/WorkQueue.h"

namespace brisolt {
namespace {

using test::WaitFor;

class WorkQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }
  TWorkQueue Queue;
  std::vector<std::string> Seen;  // on the test's thread, in the order delivered
};

// Work runs off the caller's thread, one piece after the other; what it
// posts arrives on the caller's thread before its end.
TEST_F(WorkQueueTest, RunsInOrderAndDeliversPostsBeforeTheEnd) {
  QThread* const caller = QThread::currentThread();
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (const std::string name : {"a", "b", "c"}) {
    Queue.Start(
        [&, name](TWorkQueue::TTicket& Ticket) {
          if (++running > 1) overlapped = true;
          EXPECT_NE(QThread::currentThread(), caller);
          for (int i = 0; i < 3; ++i)
            Queue.Post(Ticket.Id(), [&, name, i] {
              EXPECT_EQ(QThread::currentThread(), caller);
              Seen.push_back(name + std::to_string(i));
            });
          --running;
        },
        [&, name](uint64_t, const std::string& Failure) { Seen.push_back(name + " end" + Failure); });
  }
  ASSERT_TRUE(WaitFor([&] { return Queue.Pending() == 0; }));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(Seen, (std::vector<std::string>{"a0", "a1", "a2", "a end", "b0", "b1", "b2", "b end", "c0", "c1", "c2",
                                            "c end"}));
}

// A cancelled piece stops, and its posts and end still arrive; a dropped
// piece's posts and end never do, and the next piece runs.
TEST_F(WorkQueueTest, CancelStopsAndStillReportsDropDiscards) {
  std::atomic<bool> started{false};
  const auto untilStopped = [&](const std::string& Name) {
    return [&, Name](TWorkQueue::TTicket& Ticket) {
      started = true;
      while (!Ticket.Stopped()) QThread::yieldCurrentThread();
      Queue.Post(Ticket.Id(), [&, Name] { Seen.push_back(Name + " stopped"); });
    };
  };
  const auto end = [&](const std::string& Name) {
    return [&, Name](uint64_t, const std::string&) { Seen.push_back(Name + " end"); };
  };
  const uint64_t cancelled = Queue.Start(untilStopped("cancelled"), end("cancelled"));
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  Queue.Cancel(cancelled);
  ASSERT_TRUE(WaitFor([&] { return Queue.Pending() == 0; }));
  EXPECT_EQ(Seen, (std::vector<std::string>{"cancelled stopped", "cancelled end"}));

  Seen.clear();
  started = false;
  const uint64_t dropped = Queue.Start(untilStopped("dropped"), end("dropped"));
  Queue.Start([&](TWorkQueue::TTicket& Ticket) { Queue.Post(Ticket.Id(), [&] { Seen.push_back("next"); }); },
              end("next"));
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  Queue.Drop(dropped);
  ASSERT_TRUE(WaitFor([&] { return Queue.Pending() == 0; }));
  EXPECT_EQ(Seen, (std::vector<std::string>{"next", "next end"}));
}

// A piece dropped before it began never runs.
TEST_F(WorkQueueTest, DroppedBeforeItBeganNeverRuns) {
  std::atomic<bool> release{false};
  std::atomic<bool> ran{false};
  Queue.Start(
      [&](TWorkQueue::TTicket&) {
        while (!release) QThread::yieldCurrentThread();
      },
      nullptr);
  const uint64_t waiting = Queue.Start([&](TWorkQueue::TTicket&) { ran = true; }, nullptr);
  Queue.Drop(waiting);
  release = true;
  ASSERT_TRUE(WaitFor([&] { return Queue.Pending() == 0; }));
  EXPECT_FALSE(ran);
}

// Cancel-all-and-wait returns only once every piece has ended and what they
// posted has been delivered; an exception's text is the end's failure.
TEST_F(WorkQueueTest, CancelAllAndWaitDeliversEverything) {
  for (int i = 0; i < 3; ++i) {
    Queue.Start(
        [&, i](TWorkQueue::TTicket& Ticket) {
          while (i == 0 && !Ticket.Stopped()) QThread::yieldCurrentThread();
          Queue.Post(Ticket.Id(), [&, i] { Seen.push_back("post " + std::to_string(i)); });
          if (i == 2) throw std::runtime_error("broken");
        },
        [&, i](uint64_t, const std::string& Failure) { Seen.push_back("end " + std::to_string(i) + Failure); });
  }
  Queue.CancelAllAndWait();
  EXPECT_EQ(Queue.Pending(), 0);
  EXPECT_EQ(Seen, (std::vector<std::string>{"post 0", "end 0", "post 1", "end 1", "post 2", "end 2broken"}));
}

}  // namespace
}  // namespace brisolt
