// The data channel base: the receive-handler table, the status reports and
// the suspension rules that every kind shares.
#include "corvida/bus/DataChannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeDataChannel.h"

namespace {

// Exercises the base channel directly for the handler table, and through FakeDataChannel for
// connecting, suspending and sending. StatusLog is plugged into OnStatus and keeps each reported
// status set in order, so a test can compare whole sequences and not just the final state. Bytes
// enter through NotifyRx, which passes them to the registered handlers, while CanReceive asks
// those handlers whether they are ready. A handler that throws loses its place in the table, which
// changes the outcome of later calls.
struct StatusLog {
  std::vector<TDataChannelStatus> reports;
  // The returned callback points at this log, so the log must stay in place for as long as the
  // channel may report.
  TDataChannelStatusEvent Sink() {
    return [this](TDataChannelStatus status) { reports.push_back(status); };
  }
};

TEST(DataChannelBase, ANewChannelIsEmptyAndItsOperationsDoNothing) {
  TDataChannel channel;
  EXPECT_EQ(channel.GetName(), "VirtualDataChannel");
  EXPECT_EQ(channel.GetStatus(), 0);
  EXPECT_EQ(channel.GetRxHandlerCount(), 0);
  EXPECT_FALSE(channel.IsInitialised());
  EXPECT_FALSE(channel.IsConnected());
  EXPECT_FALSE(channel.Setup());
  EXPECT_FALSE(channel.HasSetupDialog());
  EXPECT_EQ(channel.GetConfiguration(), "");
  // The text is well formed for a serial channel, yet the base class refuses it and its
  // configuration stays empty.
  EXPECT_FALSE(channel.SetConfiguration("<SERIAL port=COM1>"));
  EXPECT_FALSE(channel.Connect());
  EXPECT_FALSE(channel.IsEmulated());
  EXPECT_FALSE(channel.Disconnect());
  EXPECT_EQ(channel.InputCount(), 0);
  const std::uint8_t byte = 1;
  EXPECT_FALSE(channel.Send(&byte, 1));
  std::uint8_t buffer[4];
  EXPECT_EQ(channel.Read(buffer, 4), 0);
}

TEST(DataChannelHandlers, NoHandlerMeansReadyAndNotifyReportsTwice) {
  TDataChannel channel;
  StatusLog log;
  channel.OnStatus = log.Sink();
  EXPECT_TRUE(channel.CanReceive());
  const std::uint8_t byte = 1;
  EXPECT_TRUE(channel.NotifyRx(&byte, 1));
  // Both reports hold dcsReceiving alone, because this channel was never connected and has no
  // other flag to show.
  EXPECT_EQ(log.reports, (std::vector<TDataChannelStatus>{dcsReceiving, dcsReceiving}));
}

TEST(DataChannelHandlers, ZeroBytesReachEveryHandlerWithoutAReport) {
  TDataChannel channel;
  StatusLog log;
  channel.OnStatus = log.Sink();
  std::vector<int> counts;
  // The comma expression records the count and then returns true, since push_back itself returns
  // nothing.
  channel.AddRxHandler([&](const std::uint8_t*, int count) { return counts.push_back(count), true; });
  channel.AddRxHandler([&](const std::uint8_t*, int count) { return counts.push_back(count), true; });
  const std::uint8_t byte = 0;
  EXPECT_TRUE(channel.NotifyRx(&byte, 0));
  EXPECT_EQ(counts, (std::vector<int>{0, 0}));
  EXPECT_TRUE(log.reports.empty());
}

// The count follows additions made, not handlers currently held. Five additions, a removal and one
// more give 6, and freeing every entry leaves it at 6. The loop from 7 to 29 adds 23 to the seven
// already made, reaching 30; from then on AddRxHandler gives -1 even when the table has just been
// emptied.
TEST(DataChannelHandlers, ThirtyAdditionsInAChannelsLife) {
  TDataChannel channel;
  auto handler = [](const std::uint8_t*, int) { return true; };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(channel.AddRxHandler(handler), i);
  channel.RemoveRxHandler(5);  // not below the count: nothing changes
  channel.RemoveRxHandler(2);
  // Index 2 is reused in place of a new index 5, so an index is valid only until its handler is
  // removed; afterwards it may belong to another.
  EXPECT_EQ(channel.AddRxHandler(handler), 2);  // the first free entry
  channel.RemoveRxHandler(-1);
  EXPECT_EQ(channel.GetRxHandlerCount(), 6);
  EXPECT_EQ(channel.AddRxHandler(handler), 0);  // -1 freed every entry
  for (int i = 7; i < 30; ++i) EXPECT_GE(channel.AddRxHandler(handler), 0);
  EXPECT_EQ(channel.GetRxHandlerCount(), 30);
  channel.RemoveRxHandler(-1);
  EXPECT_EQ(channel.AddRxHandler(handler), -1);
  EXPECT_EQ(channel.RemoveRxHandler(99), 0);
}

TEST(DataChannelHandlers, AThrowingHandlerIsFreedAndTheOthersStillGetTheBytes) {
  TDataChannel channel;
  int firstCalls = 0;
  int secondCalls = 0;
  channel.AddRxHandler([&](const std::uint8_t*, int) -> bool {
    ++firstCalls;
    // The exception must stay inside NotifyRx. It turns into a false result and does not keep the
    // second handler from its bytes.
    throw EBusError("parser failed");
  });
  channel.AddRxHandler([&](const std::uint8_t*, int) { return ++secondCalls, true; });
  const std::uint8_t byte = 1;
  EXPECT_FALSE(channel.NotifyRx(&byte, 1));
  EXPECT_EQ(secondCalls, 1);
  // The result is true again because the thrower's entry is empty by now; its call count stays at
  // 1.
  EXPECT_TRUE(channel.NotifyRx(&byte, 1));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 2);
}

TEST(DataChannelHandlers, CanReceiveStopsAtTheFirstRefusalOrFailure) {
  TDataChannel channel;
  bool ready = false;
  int asked = 0;
  // A null data pointer is the readiness question and carries no bytes. This handler refuses it
  // until ready is set, but would take real data at any time.
  channel.AddRxHandler([&](const std::uint8_t* data, int) { return data != nullptr || ready; });
  channel.AddRxHandler([&](const std::uint8_t*, int) { return ++asked, true; });
  EXPECT_FALSE(channel.CanReceive());
  // The second handler was not asked: one refusal settles the answer.
  EXPECT_EQ(asked, 0);
  ready = true;
  EXPECT_TRUE(channel.CanReceive());
  EXPECT_EQ(asked, 1);

  TDataChannel failing;
  int calls = 0;
  failing.AddRxHandler([&](const std::uint8_t*, int) -> bool {
    ++calls;
    throw EBusError("busy parser failed");
  });
  EXPECT_FALSE(failing.CanReceive());
  // With its only handler gone the channel is back to the empty table, which counts as ready.
  EXPECT_TRUE(failing.CanReceive());  // the thrower was freed
  EXPECT_EQ(calls, 1);
}

TEST(DataChannelHandlers, TheOwnerMayDestroyTheChannelInsideAHandler) {
  auto channel = std::make_unique<TDataChannel>();
  int later = 0;
  // With a status callback set, NotifyRx has reports to make around the delivery as well, so the
  // destruction below has to stop those too.
  channel->OnStatus = [](TDataChannelStatus) {};
  channel->AddRxHandler([&](const std::uint8_t*, int) {
    // Destroys the channel, its handler table and this running handler in the middle of NotifyRx.
    // From here on the loop must not read any member, which is why the second handler is expected
    // to stay uncalled.
    channel.reset();
    return true;
  });
  channel->AddRxHandler([&](const std::uint8_t*, int) { return ++later, true; });
  const std::uint8_t byte = 1;
  // A plain pointer for the call, as the unique_ptr becomes null while the call is still running;
  // it dangles once NotifyRx returns.
  TDataChannel* raw = channel.get();
  raw->NotifyRx(&byte, 1);
  EXPECT_EQ(channel, nullptr);
  EXPECT_EQ(later, 0);
}

TEST(DataChannelStatus, ConnectDisconnectConnectSuspendsAndResumes) {
  FakeDataChannel channel;
  StatusLog log;
  channel.OnStatus = log.Sink();
  EXPECT_TRUE(channel.Connect());
  EXPECT_TRUE(channel.Disconnect());
  EXPECT_TRUE(channel.IsSuspended());
  EXPECT_FALSE(channel.IsConnected());
  EXPECT_TRUE(channel.Connect());
  EXPECT_TRUE(channel.Connect());  // already connected: no report
  // The second Connect resumed the suspended connection, so BeginOpening and the opening counter
  // were not reached again.
  EXPECT_EQ(channel.openings, 1);
  // Opening gives two reports, suspending one and resuming one. Suspension swaps dcsConnected for
  // dcsSuspended while dcsConnecting stays set throughout.
  EXPECT_EQ(log.reports,
            (std::vector<TDataChannelStatus>{dcsConnecting, dcsConnecting | dcsConnected,
                                             dcsConnecting | dcsSuspended, dcsConnecting | dcsConnected}));
}

TEST(DataChannelStatus, DisconnectWithoutConnectionReportsTheUnchangedSet) {
  FakeDataChannel channel;
  StatusLog log;
  channel.OnStatus = log.Sink();
  EXPECT_TRUE(channel.Disconnect());
  EXPECT_FALSE(channel.IsSuspended());
  // Nothing was connected, so there is nothing to suspend, yet the call still succeeds and reports
  // the empty set once.
  EXPECT_EQ(log.reports, (std::vector<TDataChannelStatus>{0}));

  channel.openSucceeds = false;
  EXPECT_FALSE(channel.Connect());
  EXPECT_EQ(log.reports.back(), dcsConnecting);  // a failed opening reports nothing more
  EXPECT_FALSE(channel.IsConnected());
}

TEST(DataChannelStatus, SendReportsSendingBeforeAndAfter) {
  FakeDataChannel channel;
  // Connects before the log is attached, so that the reports of the opening stay out of the
  // sequence compared below.
  channel.Connect();
  StatusLog log;
  channel.OnStatus = log.Sink();
  const std::uint8_t bytes[] = {1, 2};
  EXPECT_TRUE(channel.Send(bytes, 2));
  const TDataChannelStatus sending = dcsConnecting | dcsConnected | dcsSending;
  // The report after the send still carries dcsSending; a listener cannot tell the end of a send
  // from its start by the flags alone.
  EXPECT_EQ(log.reports, (std::vector<TDataChannelStatus>{sending, sending}));
}

}  // namespace
