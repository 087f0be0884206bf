// Batches of rendered rows and the bounded queue between the reading and the
// inserting thread.

#include "conversion/job/ready_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace ktvcat {
namespace {

TEST(RowBatchTest, KeepsWholeRowsAndDropsAHalfWrittenOne) {
  RowBatch batch(3);
  batch.AddField("a");
  batch.AddField("");
  batch.AddField("x");
  batch.ExtendField("\ty");
  batch.EndRow(1.5);
  batch.AddField("b");
  batch.AddField("c");  // the row fails here
  batch.DropPartialRow();
  ASSERT_EQ(batch.rows(), 1);
  EXPECT_EQ(batch.Field(0, 0), "a");
  EXPECT_EQ(batch.Field(0, 1), "");
  EXPECT_EQ(batch.Field(0, 2), "x\ty");
  EXPECT_EQ(batch.Number(0), 1.5);

  batch.AddField("d");
  batch.AddField("e");
  batch.AddField("f");
  batch.EndRow(0);
  ASSERT_EQ(batch.rows(), 2);
  EXPECT_EQ(batch.Field(1, 0), "d");
  EXPECT_EQ(batch.Field(1, 2), "f");

  batch.last = true;
  batch.failed_row = 3;
  batch.Clear();
  EXPECT_EQ(batch.rows(), 0);
  EXPECT_FALSE(batch.last);
  EXPECT_EQ(batch.failed_row, 0);
  batch.DropPartialRow();  // nothing to drop in an empty batch
  EXPECT_EQ(batch.rows(), 0);
}

TEST(ReadyRowQueueTest, HandsBatchesOverInOrderAndReusesSpentOnes) {
  ReadyRowQueue queue(1, 2);
  for (double n : {1.0, 2.0}) {
    std::unique_ptr<RowBatch> batch = queue.TakeEmpty();
    batch->AddField("r");
    batch->EndRow(n);
    ASSERT_TRUE(queue.Push(std::move(batch)));
  }
  std::unique_ptr<RowBatch> first = queue.Pop();
  EXPECT_EQ(first->Number(0), 1.0);
  RowBatch* spent = first.get();
  queue.Recycle(std::move(first));
  std::unique_ptr<RowBatch> reused = queue.TakeEmpty();
  EXPECT_EQ(reused.get(), spent);
  EXPECT_EQ(reused->rows(), 0);
  EXPECT_EQ(queue.Pop()->Number(0), 2.0);
}

TEST(ReadyRowQueueTest, AProducerFasterThanItsConsumerGetsEveryBatchThroughInOrder) {
  // The producer fills the queue and waits for room again and again; it is
  // woken only when the queue is down to half, and must never be left waiting.
  for (size_t capacity : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(capacity);
    constexpr int kBatches = 2000;
    ReadyRowQueue queue(1, capacity);
    std::thread producer([&] {
      for (int n = 0; n < kBatches; ++n) {
        std::unique_ptr<RowBatch> batch = queue.TakeEmpty();
        batch->AddField("r");
        batch->EndRow(n);
        if (!queue.Push(std::move(batch))) return;
      }
    });
    int received = 0;
    for (; received < kBatches; ++received) {
      std::unique_ptr<RowBatch> batch = queue.Pop();
      ASSERT_NE(batch, nullptr);
      ASSERT_EQ(batch->Number(0), received);
      if (received % 7 == 0) std::this_thread::yield();  // let the queue fill up
      queue.Recycle(std::move(batch));
    }
    producer.join();
    EXPECT_EQ(received, kBatches);
  }
}

TEST(ReadyRowQueueTest, CloseWakesAProducerWaitingForRoomAndAConsumerWaitingForRows) {
  ReadyRowQueue full(1, 1);
  ASSERT_TRUE(full.Push(full.TakeEmpty()));
  bool pushed = true;
  std::thread producer([&] { pushed = full.Push(full.TakeEmpty()); });  // waits: no room
  full.Close();
  producer.join();
  EXPECT_FALSE(pushed);
  EXPECT_EQ(full.Pop(), nullptr);

  ReadyRowQueue empty(1, 1);
  std::unique_ptr<RowBatch> popped = std::make_unique<RowBatch>(1);
  std::thread consumer([&] { popped = empty.Pop(); });  // waits: no rows
  empty.Close();
  consumer.join();
  EXPECT_EQ(popped, nullptr);
  EXPECT_TRUE(empty.closed());
}

}  // namespace
}  // namespace ktvcat
