#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "net/client_socket_thread.h"
#include "net/secure_tcp_client.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using Chunk = std::optional<std::vector<std::uint8_t>>;
using ChunkQueue = SecureTcpClient::ConcurrentQueue<Chunk>;
using Worker = NetworkInterface::ClientSocketThread;

Chunk chunk(std::initializer_list<std::uint8_t> bytes) { return std::vector<std::uint8_t>(bytes); }

TEST(ConcurrentQueue, FirstInFirstOutWithRequeueAtTheFront) {
  ChunkQueue q;
  q.Enqueue(chunk({1}));
  q.Enqueue(chunk({2}));
  // Requeue puts the item at the head, ahead of items that were waiting longer.
  q.Requeue(chunk({9}));
  EXPECT_EQ(q.Count(), 3u);
  EXPECT_EQ(q.Peek(), chunk({9}));
  EXPECT_EQ(q.CopyToArray(), (std::vector<Chunk>{chunk({9}), chunk({1}), chunk({2})}));
  EXPECT_EQ(q.Dequeue(), chunk({9}));
  EXPECT_EQ(q.Dequeue(), chunk({1}));
  q.Clear();
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_TRUE(q.CopyToArray().empty());
}

TEST(ConcurrentQueue, EmptyQueueRaisesAndNoneItemsReadAsAbsent) {
  ChunkQueue q;
  Chunk out;
  EXPECT_THROW(q.Peek(), std::out_of_range);
  EXPECT_THROW(q.Dequeue(), std::out_of_range);
  // Even TryDequeue throws on an empty queue; its false result means that a none item was taken.
  EXPECT_THROW(q.TryDequeue(out), std::out_of_range);
  q.Enqueue(std::nullopt);
  q.Enqueue(chunk({5}));
  EXPECT_FALSE(q.TryDequeue(out));  // the none item is removed all the same
  EXPECT_EQ(q.Count(), 1u);
  EXPECT_TRUE(q.TryDequeue(out));
  EXPECT_EQ(out, chunk({5}));
}

TEST(ConcurrentQueue, InitFromArrayKeepsOrder) {
  std::vector<Chunk> items{chunk({1}), chunk({2, 3})};
  auto q = ChunkQueue::InitFromArray(items);
  EXPECT_EQ(q->CopyToArray(), items);
}

TEST(ConcurrentQueue, ConcurrentProducersLoseNothing) {
  SecureTcpClient::ConcurrentQueue<int> q;
  constexpr int kPerThread = 20000;
  auto produce = [&](int base) {
    for (int i = 0; i < kPerThread; ++i) q.Enqueue(base + i);
  };
  std::thread a(produce, 0), b(produce, kPerThread);
  std::vector<int> taken;
  while (taken.size() < 2u * kPerThread) {
    // This thread is the sole consumer, so a count above zero still holds when Dequeue runs. A
    // lost item would keep the loop from ending.
    if (q.Count() > 0) taken.push_back(q.Dequeue());
  }
  a.join();
  b.join();
  // Each producer's items arrive in its own order.
  int lastA = -1, lastB = kPerThread - 1;
  // Values below 20000 come from thread a and the rest from b. The two may interleave freely, but
  // each sequence must rise by one without gaps.
  for (int v : taken) {
    int& last = v < kPerThread ? lastA : lastB;
    EXPECT_EQ(v, last + 1);
    last = v;
  }
}

using TextQueues = testing::EngineTest;

TEST_F(TextQueues, ReceiveSideTakesInOrderAndRequeuesBehind) {
  EXPECT_FALSE(NetworkInterface::IncomingMessageAvailable());
  EXPECT_EQ(NetworkInterface::popIncomingMessage(), std::nullopt);
  Worker::RecieveQueue.Enqueue("A");
  NetworkInterface::pushMessageBack("X");
  EXPECT_TRUE(Worker::incomingPacket());
  EXPECT_EQ(NetworkInterface::popIncomingMessage(), "A");
  EXPECT_EQ(NetworkInterface::popIncomingMessage(), "X");
  EXPECT_FALSE(Worker::ReceiveDeQueuePossible());
}

TEST_F(TextQueues, SendSideKeepsOrderAndWakesTheWorker) {
  std::uint64_t seen = Worker::wakeup.generation();
  Worker::SendEnQueue("first");
  NetworkInterface::PingReply();
  NetworkInterface::PingReply();
  EXPECT_TRUE(Worker::wakeup.wait(seen, std::chrono::seconds(0)));
  EXPECT_EQ(Worker::SendQueue.CopyToArray(), (std::vector<std::string>{"first", "PONG PING", "PONG PING"}));
}

TEST(WorkerSignal, WaitReturnsOnANotifyFromAnotherThread) {
  WorkerSignal signal;
  std::uint64_t seen = signal.generation();
  std::thread notifier([&] { signal.notify(); });
  signal.wait(seen);  // returns, whether the notify came before or after the wait began
  notifier.join();
  // The notifier has been joined, so nothing moves the generation again and the wait reports its
  // timeout as false.
  EXPECT_FALSE(signal.wait(signal.generation(), std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace meridian
