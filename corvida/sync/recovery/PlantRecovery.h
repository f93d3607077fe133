// The plant structure recovery: rebuilds the current plant from the devices
// that answer on the bus. The scan stores one device row per found node (and
// the Zq devices that block controllers hand over), the devices' plug-ins
// read their configuration back, and the rebuild turns the rows into the
// plant tree. In a Vusk plant the scan walks the plant core by core.
//
// The recovery speaks to the bus, the plant editor and the window through
// the small interfaces below, so that it runs without a display.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "corvida/sync/recovery/PlantRebuild.h"

class TMainInterface;
class TTreeNode;

namespace recovery {

// A node the bus scan found.
struct TFoundNode {
  std::string Id;         // 12 hexadecimal digits
  std::string ProgramId;  // the device type
  std::string Description;
  int Subnet = 0;
  int Node = 0;
};

// How a node scan ended: with the bus's end-of-scan answer, without it in
// time, by the user's Cancel, or by a failure of the scan itself. Only a
// complete scan tells the recovery every node there is.
enum class TScanOutcome { Complete, TimedOut, Cancelled, Failed };

// The bus side: the connection, the node scan and, for a Vusk plant, the
// core list and the connection to one core.
class TRecoveryLink {
 public:
  virtual ~TRecoveryLink() = default;
  virtual bool IsConnected() = 0;
  // Connects the plant the way its kind and the settings say.
  virtual bool Connect() = 0;
  virtual void Disconnect() = 0;
  virtual bool IsModemInterface() = 0;
  // The MAC addresses of the cores of a Vusk plant; empty when none.
  virtual std::vector<std::string> CoreList() { return {}; }
  // Connects through the core of MAC address `mac`.
  virtual bool ConnectCore(const std::string& mac) { return false; }
  // The names of the plant's gateways by MAC address as the plant held them
  // before the recovery: a core's connection names its gateway by them.
  virtual void NameCores(const std::map<std::string, std::string>& namesByMac) {}
  // The next node of the bus scan (the first call scans); false when none
  // is left or the user cancelled.
  virtual bool NextFoundNode(TFoundNode& node) = 0;
  // How the latest scan ended; asked once NextFoundNode answered false.
  virtual TScanOutcome ScanOutcome() { return TScanOutcome::Complete; }
  // Whether the installer cancelled the recovery (the scan window's Cancel
  // or Escape), at any step from the scan to the commit. While a recovery
  // runs, every bus wait under it ends once this answers true.
  virtual bool CancelRequested() { return false; }
  // Asked once a memory request to a block controller answered false: true
  // when the controller acknowledged the end of its Zq device table, false
  // when the request went unanswered or could not go out.
  virtual bool TableEndAcknowledged() { return false; }
  // Sends the reset message to the whole plant.
  virtual void ResetPlant() = 0;
};

// The plant editor side: the flat tree of the plant's physical devices and
// the read-back of one device through its plug-in.
class TRecoveryTree {
 public:
  virtual ~TRecoveryTree() = default;
  // Loads one node per stored physical device of the plant (a device record
  // in each node's Data) and returns them in the tree's order.
  virtual std::vector<TTreeNode*> LoadPhysicalDevices(int plantCode) = 0;
  // Reads `node`'s device back through its plug-in; true when it answered.
  virtual bool ReadDevice(TTreeNode* node) = 0;
};

// The window around the recovery: the rebuild's needs plus the status
// text's tail, the wait window and the end of the program.
class TRecoveryUi : public TRebuildUi {
 public:
  virtual void AppendStatusText(const std::string& text) = 0;
  // Shows the wait window with `text` and its Abort button while the
  // recovery runs, and closes it again.
  virtual void ShowWait(const std::string& text) {}
  virtual void CloseWait() {}
  // Whether the wait window's Abort was pressed: from its first moment on,
  // the recovery then stops as at the scan window's Cancel, every bus wait
  // under it (a connection to the plant or to a core among them) ending at
  // once.
  virtual bool WaitAborted() { return false; }
  // Asks the application to end (the option "read-plant-only").
  virtual void Terminate() {}
};

// How a recover command ended, and the one box that tells the installer.
struct TRecoverOutcome {
  enum class TEnd {
    Recovered,    // the rebuilt plant was stored
    Failed,       // the plant is as it was before the command
    ProgramEnds,  // "read-plant-only": the program ends with the rows the scan stored
  };
  TEnd End = TEnd::Failed;
  // Whether the rows the command wrote are to be kept.
  bool Keep = false;
  // The closing box ("" when the installer has had his box already, as when
  // he declined to lose part of the plant).
  std::string Box;
  bool Recovered() const { return End == TEnd::Recovered; }
};

// The classes whose devices also hand over a Zq device table.
bool IsBlockControllerClass(const std::string& classId);

// Recovers the current plant of `main`: scans and reads the plant, then
// rebuilds its tree. Recovered when the scan connected, read the whole of
// what it found (or the installer agreed to go on without what it did not
// read, named in one question) and the state pass, the rebuild and the
// description pass succeeded. A scan that connected nowhere, was cancelled
// or found no device fails with the reason in the outcome's box, and so does
// a Cancel at any later step. A device that did not answer its read stays
// among the collected devices without a place ("#") and the closing box
// names it. With "read-plant-only" the program ends with the rows the scan
// stored when the scan passed the same gates, else with the plant as it was.
TRecoverOutcome RecoverStructure(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree,
                                 TRecoveryUi& ui, TCoreSetupReader* coreSetup = nullptr);

// The recover command of the plant editor, after the user confirmed: in one
// transaction, removes the plant's device rows (with the option
// "test-import" not 0, only the grouping rows the rebuild makes anew) and
// recovers the plant. Unless the outcome keeps them and the installer did
// not cancel, every row is back as it was before the command.
// `RecoveringStructure` is set while it runs.
TRecoverOutcome RunRecoverCommand(TMainInterface& main, TRecoveryLink& link, TRecoveryTree& tree,
                                  TRecoveryUi& ui, TCoreSetupReader* coreSetup = nullptr);
// Shows the outcome's box, when it has one.
void ShowRecoverOutcome(const TRecoverOutcome& outcome);

// True while a structure recovery runs (the automatic project save skips
// its work meanwhile).
extern bool RecoveringStructure;

// Asks how many of a device's `count` configured users to take: a warning
// (Yes takes them all), else a value prompt until it gives 1 to `count`; a
// text that is not a number takes `count`. Returns 1 to `count`.
int AskUserCount(int count);

// The command-line options of the recovery.
int TestImportOption();
bool ReadPlantOnlyOption();

}  // namespace recovery
