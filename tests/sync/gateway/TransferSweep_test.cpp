// Sweeps of a hostile core's replies over the file-transfer client: for a
// store, a fetch whose length the core announces and a fetch whose length it
// does not, one more reply (a refusal, a permanent refusal, a success, a
// garbled line) comes at each moment of the transfer (right after the
// preliminary reply, between the end of the data and the final reply, with
// the final reply, cut across the final reply, after it), that far from what
// it follows or precedes. The invariant: the transfer is done exactly when
// the core's word is a success, a failure names the refusal it met, a fetch
// that is done holds the whole file and one that is not leaves nothing, and
// the next transfer on the same client reads its own replies. Then the
// final reply's own faults (lost, late, cut, with the connection closed or
// reset before or after it), a refusal that aborts the data connection at
// several sizes, and a refusal said one reply late; and the settle's.
//
// `./setup test` runs a fixed sample of the distances (the sanitizer build
// a tenth of the cases). The full sweep is one command:
//   CORVIDA_SWEEP=full build/bin/sync_gateway_transfer_sweep
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FtpServer.h"
#include "corvida/bus/FileTransfer.h"

#ifndef CORVIDA_SWEEP_SAMPLE_DIVISOR
#define CORVIDA_SWEEP_SAMPLE_DIVISOR 1
#endif

namespace {

using Faults = sim::FtpServer::TReplyFaults;
using Moment = Faults::TMoment;

const char kUser[] = "Norvik";
const char kPassword[] = "qarmuno417";
const char kRemote[] = "configuration/setup_ip.xml";

struct TWord {
  const char* text;
  bool success;
};
const TWord kWords[] = {
    {"451 local error", false},
    {"550 Datei verschwunden", false},
    {"226 said again", true},
    {"4x1 garbled", false},
};

struct TKind {
  const char* name;
  bool upload;
  bool announced;  // a fetch's length named by SIZE
};
const TKind kKinds[] = {
    {"store", true, true}, {"fetch", false, true}, {"fetch without length", false, false}};

const Moment kMoments[] = {Moment::BeforeData, Moment::BeforeFinal, Moment::WithFinal, Moment::CutAfterFinal,
                           Moment::AfterFinal};
const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::BeforeData:
      return "before the data";
    case Moment::BeforeFinal:
      return "before the final reply";
    case Moment::WithFinal:
      return "with the final reply";
    case Moment::CutAfterFinal:
      return "cut across the final reply";
    case Moment::AfterFinal:
      return "after the final reply";
    case Moment::Behind:
      return "behind a later reply";
    case Moment::None:
      break;
  }
  return "never";
}

bool FullSweep() {
  const char* sweep = std::getenv("CORVIDA_SWEEP");
  return sweep && std::string(sweep) == "full";
}

// The distances tried, in milliseconds.
std::vector<int> Delays() {
  if (FullSweep()) return {0, 5, 20, 50, 100, 250, 500};
  return {0, 60};
}

using Final = Faults::TFinal;
using End = Faults::TEnd;
// What becomes of a final reply, and of the connection after it.
const std::pair<Final, const char*> kFinals[] = {
    {Final::Sent, "sent"}, {Final::Lost, "lost"}, {Final::Cut, "cut"}};
const std::pair<End, const char*> kEnds[] = {{End::Open, "the connection kept open"},
                                             {End::Close, "the connection closed"},
                                             {End::Reset, "the connection reset"}};

// The reply limit of the transfers for a scope, restored after it.
class ReplyLimit {
 public:
  explicit ReplyLimit(long seconds) : saved_(TransferLimits()) { TransferLimits().ReplySeconds = seconds; }
  ~ReplyLimit() { TransferLimits() = saved_; }
  ReplyLimit(const ReplyLimit&) = delete;
  ReplyLimit& operator=(const ReplyLimit&) = delete;

 private:
  TTransferLimits saved_;
};

// A fetch that is done left the whole file at `fetched`; one that is not
// left nothing.
void ExpectFetched(const std::string& fetched, bool done, const std::string& content,
                   const std::string& name) {
  std::ifstream in(fetched, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(std::filesystem::exists(fetched), done) << name;
  if (done) {
    EXPECT_EQ(got, content) << name;
  }
}

// A file of `size` distinct-looking bytes at `path`.
std::string WriteFile(const std::string& path, std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('!' + (i * 7 + i / 90) % 90);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return content;
}

std::filesystem::path Folder() {
  const std::filesystem::path folder =
      std::filesystem::path(std::getenv("CORVIDA_CONFIG_DIR") ? std::getenv("CORVIDA_CONFIG_DIR")
                                                              : std::filesystem::temp_directory_path()) /
      "transfer-sweep";
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(TransferSweep, DoneExactlyWhenTheCoresLastWordIsASuccess) {
  // Distinct bytes, so that a shifted or cut file shows.
  std::string content;
  for (int i = 0; i < 516; ++i) content += static_cast<char>('!' + (i * 7) % 90);
  const std::filesystem::path folder = Folder();
  const std::string local = (folder / "package").string();
  const std::string fetched = (folder / "setup.xml").string();
  std::ofstream(local, std::ios::binary) << content;
  const ReplyLimit limit(2);

  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  int cases = 0;
  int index = 0;
  for (const TKind& kind : kKinds) {
    for (const Moment moment : kMoments) {
      for (const TWord& word : kWords) {
        for (const int delay : Delays()) {
          if (index++ % CORVIDA_SWEEP_SAMPLE_DIVISOR != 0) continue;
          ++cases;
          const std::string name = std::string(kind.name) + ", \"" + word.text + "\" " + MomentName(moment) +
                                   " by " + std::to_string(delay) + " ms";
          server.PutFile(kRemote, content);
          server.SetReplyFaults({});
          TFileTransferClient client;
          ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << name;
          Faults faults;
          faults.NoLength = !kind.announced;
          faults.Moment = moment;
          faults.Word = word.text;
          faults.DelayMs = delay;
          server.SetReplyFaults(faults);
          std::filesystem::remove(fetched);
          const bool done = kind.upload ? client.Upload(local, "update/setup_ip.xml")
                                        : client.Download(fetched, kRemote, {}, {}, {}, 65536);
          EXPECT_EQ(done, word.success) << name << ": " << client.LastError();
          if (!done && !word.success && word.text[1] != 'x') {
            EXPECT_NE(client.LastError().find(word.text), std::string::npos)
                << name << ": " << client.LastError();
          }
          if (!kind.upload) ExpectFetched(fetched, done, content, name);
          // Nothing of this transfer answers the next one.
          server.SetReplyFaults({});
          EXPECT_TRUE(kind.upload ? client.Upload(local, "update/setup_ip.xml")
                                  : client.Download(fetched, kRemote, {}, {}, {}, 65536))
              << name << ", the next transfer: " << client.LastError();
        }
      }
    }
  }
  std::printf("[ sweep    ] %d cases\n", cases);
}

// The final reply of a store or a fetch whose data went through: sent (late
// by each distance, and past the reply limit in the full sweep), lost, or
// cut, with the control connection kept open, closed or reset after what
// was sent of it. The invariant: the transfer is done exactly when the final
// reply came whole within the limit, whatever the core did with the
// connection after it (a close or a reset there is the end of what it says,
// not a wait); a store that is not done is "sent, not confirmed", the file
// on the core, since every byte went and no word of the core said that it
// failed; a fetch that is not done leaves nothing; and the next transfer on
// the same client goes through, on a fresh connection where the core ended
// its own.
TEST(TransferSweep, AFinalRepliesOwnFaultsLeaveAStoredFileSentNotConfirmed) {
  const std::filesystem::path folder = Folder();
  const std::string local = (folder / "package").string();
  const std::string fetched = (folder / "setup.xml").string();
  const std::string content = WriteFile(local, 516);
  const ReplyLimit limit(1);
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  int cases = 0;
  int index = 0;
  for (const bool upload : {true, false}) {
    for (const auto& [final, finalName] : kFinals) {
      for (const auto& [end, endName] : kEnds) {
        std::vector<int> delays = Delays();
        if (final == Final::Sent && FullSweep()) delays.push_back(1500);
        if (final != Final::Sent && !FullSweep()) delays = {0};
        for (const int delay : delays) {
          if (index++ % CORVIDA_SWEEP_SAMPLE_DIVISOR != 0) continue;
          ++cases;
          const std::string remote = "upgrade/Norvik_" + std::to_string(index) + ".tar.gz";
          const std::string name = std::string(upload ? "store" : "fetch") + ", the final reply " +
                                   finalName + " by " + std::to_string(delay) + " ms, " + endName;
          server.PutFile(kRemote, content);
          server.SetReplyFaults({});
          TFileTransferClient client;
          ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << name;
          Faults faults;
          faults.Final = final;
          faults.End = end;
          faults.DelayMs = delay;
          server.SetReplyFaults(faults);
          std::filesystem::remove(fetched);
          const bool done =
              upload ? client.Upload(local, remote) : client.Download(fetched, kRemote, {}, {}, {}, 65536);
          const bool whole = final == Final::Sent && delay < 1000;
          EXPECT_EQ(done, whole) << name << ": " << client.LastError();
          if (upload) {
            EXPECT_EQ(server.File(remote), content) << name << ": the core took the file";
            EXPECT_EQ(client.SentNotConfirmed(), !done) << name << ": " << client.LastError();
            if (!done) {
              EXPECT_EQ(client.LastError().rfind("sent, not confirmed: ", 0), 0u)
                  << name << ": " << client.LastError();
            }
          } else {
            ExpectFetched(fetched, done, content, name);
          }
          server.SetReplyFaults({});
          EXPECT_TRUE(upload ? client.Upload(local, remote) : client.Download(fetched, kRemote))
              << name << ", the next transfer: " << client.LastError();
        }
      }
    }
  }
  std::printf("[ sweep    ] %d final-reply cases\n", cases);
}

// A store the core refuses mid-data, aborting the data connection, its
// refusal said before the abort or that far after it, at several sizes
// (a small file is all sent before the core reads half of it; a large one
// is still on its way when the connection breaks). The invariant: the
// refusal is named, the file is neither stored nor called sent, and the
// next store goes through.
TEST(TransferSweep, ARefusalThatAbortsTheDataIsNamedAtEverySize) {
  const std::filesystem::path folder = Folder();
  const std::string local = (folder / "large-package").string();
  const ReplyLimit limit(2);
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  const std::vector<std::size_t> sizes =
      FullSweep() ? std::vector<std::size_t>{1, 4096, 65536, 1 << 20, 8 << 20, 32 << 20}
                  : std::vector<std::size_t>{4096, 8 << 20};
  struct TOrder {
    const char* name;
    bool abortFirst;
    int delay;
  };
  std::vector<TOrder> orders = {{"the refusal, then the abort", false, 0},
                                {"the abort, then the refusal", true, 0},
                                {"the abort, then the refusal 60 ms later", true, 60}};
  if (FullSweep()) orders.push_back({"the abort, then the refusal 500 ms later", true, 500});
  int cases = 0;
  int index = 0;
  for (const std::size_t size : sizes) {
    const std::string content = WriteFile(local, size);
    for (const TOrder& order : orders) {
      if (index++ % CORVIDA_SWEEP_SAMPLE_DIVISOR != 0) continue;
      ++cases;
      const std::string remote = "upgrade/Norvik_" + std::to_string(index) + ".tar.gz";
      const std::string name = std::to_string(size) + " bytes, " + order.name;
      TFileTransferClient client;
      ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << name;
      Faults faults;
      faults.RefuseAfter = std::max<std::size_t>(1, size / 2);
      faults.AbortFirst = order.abortFirst;
      faults.DelayMs = order.delay;
      server.SetReplyFaults(faults);
      EXPECT_FALSE(client.Upload(local, remote)) << name;
      EXPECT_NE(client.LastError().find("\"452 Insufficient storage space\""), std::string::npos)
          << name << ": " << client.LastError();
      EXPECT_FALSE(client.SentNotConfirmed()) << name << ": " << client.LastError();
      EXPECT_FALSE(server.HasFile(remote)) << name;
      server.SetReplyFaults({});
      EXPECT_TRUE(client.Upload("nul:", "upgrade/status.log"))
          << name << ", the next: " << client.LastError();
    }
  }
  std::printf("[ sweep    ] %d refusal-in-the-data cases\n", cases);
}

// A core that says its refusal of a store one reply late, in one send with
// its answer to the next question: the settle's, the next operation's check,
// or the first command of that operation. A package and its status file go
// as Send file sends them, then one more store. The invariant: the refusal
// fails the operation that reads it, naming the store it refuses; nothing
// is stored after a refused package; the operation after goes through.
TEST(TransferSweep, ARefusalSaidOneReplyLateFailsWhatReadsItNamingItsStore) {
  const ReplyLimit limit(1);
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  const std::string local = (Folder() / "package").string();
  WriteFile(local, 2000);
  const char kRefusal[] = "452 Insufficient storage space";
  int cases = 0;
  for (const bool packageRefused : {true, false}) {
    for (int behind = 1; behind <= 3; ++behind) {
      ++cases;
      const std::string tag = std::to_string(cases);
      const std::string package = "upgrade/Norvik_" + tag + ".tar.gz";
      const std::string status = "upgrade/status_" + tag + ".log";
      const std::string refused = packageRefused ? package : status;
      const std::string name = "the refusal of " + refused + " behind reply " + std::to_string(behind);
      TFileTransferClient client;
      ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << name;
      Faults faults;
      faults.Path = refused;
      faults.Moment = Faults::TMoment::Behind;
      faults.Behind = behind;
      faults.Word = kRefusal;
      server.SetReplyFaults(faults);
      // The operations that failed: what each stored, and why.
      std::vector<std::pair<std::string, std::string>> failures;
      auto store = [&](const std::string& file, const std::string& remote) {
        const bool done = client.Upload(file, remote);
        if (!done) failures.emplace_back(remote, client.LastError());
        return done;
      };
      if (store(local, package)) store("nul:", status);
      if (packageRefused) {
        EXPECT_FALSE(server.HasFile(status)) << name << ": over a refused package";
      }
      store("nul:", "update/status.log");
      // Exactly one operation read the refusal: the refused store itself
      // (its settle), or the next one, naming it.
      ASSERT_EQ(failures.size(), 1u) << name;
      const auto& [failed, why] = failures[0];
      EXPECT_NE(why.find(kRefusal), std::string::npos) << name << ": " << why;
      if (failed == refused) {
        EXPECT_NE(why.find("took back"), std::string::npos) << name << ": " << why;
      } else {
        EXPECT_NE(why.find("the core refused " + refused + " after it had confirmed it"), std::string::npos)
            << name << ": " << why;
      }
      server.SetReplyFaults({});
      EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << name << ", after: " << client.LastError();
    }
  }
  std::printf("[ sweep    ] %d late-refusal cases\n", cases);
}

// The settle's own NOOP at every moment of a set-up write (the set-up file,
// the device list, the status file on one connection): its answer lost,
// late, refused (kept open or closing), or given and the connection closed
// in the same read; and the final reply of each file at fault. The invariant: an upload is done exactly when
// its file is stored and its settle was answered; one whose settle failed after the core took the file says
// "sent, not confirmed" and names the refusal, or that the core did not answer; a NOOP of the check before a
// transfer fails nothing (the connection is opened again); and the next transfer on the same client reads its
// own replies.
TEST(TransferSweep, ASettlesFailureSaysWhatHappenedAtEveryMoment) {
  const ReplyLimit limit(1);
  sim::FtpServer server(kUser, kPassword);
  ASSERT_NE(server.Port(), 0);
  const std::filesystem::path folder = Folder();
  const char* const remotes[] = {"update/setup_ip.xml", "update/devices.xml", "update/status.log"};
  const struct {
    const char* name;
    sim::FtpServer::TNoopFault fault;  // Nth set below
    const char* failure;               // what a failed settle names; "" when it does not fail
  } kinds[] = {
      {"answer lost", {0, "", 0, false}, "did not answer"},
      {"answer late", {0, "200 ok", 300, false}, ""},
      {"refused, kept open", {0, "502 not now", 0, false}, "\"502 not now\""},
      {"refused, closing", {0, "421 restarting", 0, true}, "\"421 restarting\""},
      {"answered and closed in the same read", {0, "200 ok", 0, true}, ""},
  };
  const char* sweep = std::getenv("CORVIDA_SWEEP");
  const int moments = sweep && std::string(sweep) == "full" ? 5 : 2;
  int cases = 0;
  for (const auto& kind : kinds) {
    for (int nth = 1; nth <= moments; ++nth) {
      ++cases;
      const std::string name = std::string(kind.name) + " at NOOP " + std::to_string(nth);
      TFileTransferClient client;
      ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << name;
      sim::FtpServer::TNoopFault fault = kind.fault;
      fault.Nth = nth;
      server.SetNoopFault(fault);
      for (const char* remote : remotes) {
        const std::string local = (folder / "part").string();
        const std::string content = std::string(remote) + " of " + name;
        std::ofstream(local, std::ios::binary | std::ios::trunc) << content;
        const int before = server.Noops();
        const bool done = client.Upload(local, remote);
        // The fault hit this upload's settle when it was its last NOOP.
        const bool settleHit = server.Noops() >= nth && before < nth && server.Noops() == nth;
        const bool fails = settleHit && *kind.failure != 0;
        EXPECT_EQ(done, !fails) << name << ", " << remote << ": " << client.LastError();
        if (done) {
          EXPECT_EQ(server.File(remote), content) << name << ", " << remote;
        }
        if (!done) {
          EXPECT_TRUE(client.SentNotConfirmed()) << name << ", " << remote;
          EXPECT_EQ(server.File(remote), content) << name << ", " << remote << ": the core took it";
          EXPECT_NE(client.LastError().find(kind.failure), std::string::npos)
              << name << ", " << remote << ": " << client.LastError();
        }
      }
      server.SetNoopFault({});
      EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << name << ", the next: " << client.LastError();
    }
  }
  // The final reply of one of the three files at fault (the status file
  // only, in the sample): the upload is done exactly when the reply came
  // whole, whatever became of the connection after it, and one that is not
  // is "sent, not confirmed", its file on the core; the others are done.
  const struct {
    const char* name;
    Final final;
    End end;
  } finals[] = {
      {"final reply lost", Final::Lost, End::Open},
      {"final reply cut", Final::Cut, End::Open},
      {"closed before the final reply", Final::Lost, End::Close},
      {"reset before the final reply", Final::Lost, End::Reset},
      {"final reply cut, then closed", Final::Cut, End::Close},
      {"final reply, then closed", Final::Sent, End::Close},
      {"final reply, then reset", Final::Sent, End::Reset},
  };
  for (const auto& kind : finals) {
    for (int k = moments == 5 ? 0 : 2; k < 3; ++k) {
      ++cases;
      const std::string name = std::string(kind.name) + " at " + remotes[k];
      TFileTransferClient client;
      ASSERT_TRUE(client.Login("127.0.0.1", server.Port(), kUser, kPassword)) << name;
      Faults faults;
      faults.Path = remotes[k];
      faults.Final = kind.final;
      faults.End = kind.end;
      server.SetReplyFaults(faults);
      for (const char* remote : remotes) {
        const std::string local = (folder / "part").string();
        const std::string content = std::string(remote) + " of " + name;
        std::ofstream(local, std::ios::binary | std::ios::trunc) << content;
        const bool done = client.Upload(local, remote);
        const bool whole = remote != remotes[k] || kind.final == Final::Sent;
        EXPECT_EQ(done, whole) << name << ", " << remote << ": " << client.LastError();
        EXPECT_EQ(server.File(remote), content) << name << ", " << remote << ": the core took it";
        EXPECT_EQ(client.SentNotConfirmed(), !done) << name << ", " << remote << ": " << client.LastError();
      }
      server.SetReplyFaults({});
      EXPECT_TRUE(client.Upload("nul:", "update/status.log")) << name << ", the next: " << client.LastError();
    }
  }
  std::printf("[ sweep    ] %d settle cases\n", cases);
}

}  // namespace
