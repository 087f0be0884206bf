/*
 * Exercises a bounded queue that carries progress messages from a sending thread to a reading one.
 * Send puts a message in, waits up to its timeout when the queue is full, and returns false if the
 * message was dropped. The reader alternates WaitForActivity and TakeUpTo until Finished, which
 * turns true only once Close has been called and the queue is empty. A callback given at
 * construction runs for each accepted message and once for the end.
 */
#include "conversion/job/progress_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ktvcat {
namespace {

using std::chrono::milliseconds;

// The number goes into both id and text, so a mix-up of either shows. The id has 16 bits, which
// holds the numbers used here.
ProgressMessage Message(int n) { return {static_cast<uint16_t>(n), "row " + std::to_string(n)}; }

// Fills the channel to its capacity without a reader.
void Fill(ProgressChannel* channel) {
  // A failed ASSERT here returns from Fill only; the calling test would go on with a channel that
  // is not full.
  for (size_t i = 0; i < ProgressChannel::kCapacity; ++i) {
    ASSERT_TRUE(channel->Send(Message(static_cast<int>(i))));
  }
}

TEST(ProgressChannelTest, SlowReaderGetsEveryMessageInOrderAndTheEndLast) {
  constexpr int kMessages = 5000;
  std::atomic<int> notified{0};
  ProgressChannel channel([&] { notified.fetch_add(1); });
  std::vector<ProgressMessage> received;
  std::thread reader([&] {
    // Finished stays false while messages are queued, so leaving the loop means that everything
    // was taken.
    while (!channel.Finished()) {
      channel.WaitForActivity(milliseconds(1000));
      // A slow reader: a few messages at a time, with a pause.
      channel.TakeUpTo(7, &received);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int accepted = 0;
  for (int i = 0; i < kMessages; ++i) {
    // A long timeout: nothing may be dropped while the reader keeps going.
    if (channel.Send(Message(i), milliseconds(10000))) ++accepted;
  }
  // Must come before the join: the reader loops until it sees the end.
  channel.Close();
  reader.join();

  EXPECT_EQ(accepted, kMessages);
  ASSERT_EQ(received.size(), static_cast<size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(received[i].id, static_cast<uint16_t>(i));
    ASSERT_EQ(received[i].text, "row " + std::to_string(i));
  }
  EXPECT_EQ(notified.load(), kMessages + 1);  // once per message, once for the end
}

TEST(ProgressChannelTest, FullChannelResumesOnlyWhenTakenDownTo800) {
  ProgressChannel channel;
  Fill(&channel);
  std::atomic<bool> started{false};
  std::atomic<bool> returned{false};
  bool sent = false;
  std::thread sender([&] {
    started = true;
    sent = channel.Send(Message(5555), milliseconds(60000));
    returned = true;
  });
  while (!started.load()) std::this_thread::yield();
  std::this_thread::sleep_for(milliseconds(200));  // let the send find the channel full
  EXPECT_FALSE(returned.load());
  std::vector<ProgressMessage> taken;
  // From 1000 queued, taking 199 leaves 801, one above the level at which a waiting send resumes.
  ASSERT_EQ(channel.TakeUpTo(199, &taken), 199u);  // 801 left: still no room
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(returned.load());
  ASSERT_EQ(channel.TakeUpTo(1, &taken), 1u);  // 800 left: the send goes through
  sender.join();
  EXPECT_TRUE(sent);

  std::vector<ProgressMessage> rest;
  // The 800 left plus the one that had been waiting; ids 0 to 199 are already in taken.
  EXPECT_EQ(channel.TakeUpTo(2000, &rest), 801u);
  EXPECT_EQ(rest.front().id, 200);
  EXPECT_EQ(rest.back().id, 5555);  // the waiting message came last
}

TEST(ProgressChannelTest, DropsAMessageOnlyAfterTheTimeout) {
  ProgressChannel channel;
  Fill(&channel);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel.Send(Message(7777), milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));

  std::vector<ProgressMessage> all;
  // Asking for more than is queued returns what there is, without waiting for the rest.
  EXPECT_EQ(channel.TakeUpTo(5000, &all), ProgressChannel::kCapacity);
  for (const ProgressMessage& m : all) ASSERT_NE(m.id, 7777);
  // With room again, sends succeed at once.
  EXPECT_TRUE(channel.Send(Message(1), milliseconds(0)));
}

TEST(ProgressChannelTest, TheDefaultTimeoutIs100Milliseconds) {
  ProgressChannel channel;
  Fill(&channel);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel.Send(Message(1)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
}

TEST(ProgressChannelTest, EndComesAfterEveryQueuedMessage) {
  int notified = 0;
  ProgressChannel channel([&] { ++notified; });
  ASSERT_TRUE(channel.Send(Message(1)));
  ASSERT_TRUE(channel.Send(Message(2)));
  channel.Close();
  channel.Close();  // a second end changes nothing
  // Two messages and the first Close; neither the second Close nor the refused send below
  // notifies.
  EXPECT_EQ(notified, 3);
  EXPECT_FALSE(channel.Send(Message(3)));  // after the end: dropped
  EXPECT_EQ(notified, 3);

  EXPECT_FALSE(channel.Finished());
  EXPECT_TRUE(channel.WaitForActivity(milliseconds(0)));
  std::vector<ProgressMessage> got;
  EXPECT_EQ(channel.TakeUpTo(1, &got), 1u);
  EXPECT_FALSE(channel.Finished());
  EXPECT_EQ(channel.TakeUpTo(10, &got), 1u);
  EXPECT_TRUE(channel.Finished());
  // A closed and empty channel still reports activity, so a reader that waits after the end is not
  // held up.
  EXPECT_TRUE(channel.WaitForActivity(milliseconds(0)));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 1);
  EXPECT_EQ(got[1].id, 2);
}

TEST(ProgressChannelTest, WaitForActivityWakesForAMessageAndTimesOutWithout) {
  ProgressChannel channel;
  EXPECT_FALSE(channel.WaitForActivity(milliseconds(20)));
  std::thread sender([&] { channel.Send(Message(9)); });
  // True whichever thread comes first, because a message sent before the wait begins stays queued.
  EXPECT_TRUE(channel.WaitForActivity(milliseconds(60000)));
  sender.join();
  std::vector<ProgressMessage> got;
  EXPECT_EQ(channel.TakeUpTo(10, &got), 1u);
  EXPECT_FALSE(channel.WaitForActivity(milliseconds(0)));
}

TEST(ProgressChannelTest, SmallCapacityAndResumeLevelAreHonoured) {
  ProgressChannel channel({}, 3, 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(channel.Send(Message(i), milliseconds(0)));
  EXPECT_FALSE(channel.Send(Message(3), milliseconds(10)));
  std::vector<ProgressMessage> got;
  channel.TakeUpTo(1, &got);  // a send that finds room goes in at once
  // Two messages remain, above the resume level of 1, yet this send succeeds: that level binds
  // only a send that is already waiting.
  EXPECT_TRUE(channel.Send(Message(4), milliseconds(0)));
  EXPECT_FALSE(channel.Send(Message(5), milliseconds(0)));
  got.clear();
  // Messages 1, 2 and 4: 0 was taken, while 3 and 5 were dropped.
  EXPECT_EQ(channel.TakeUpTo(10, &got), 3u);
  EXPECT_EQ(got.back().id, 4);
}

}  // namespace
}  // namespace ktvcat
