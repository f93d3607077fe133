// The service-pin wait and the node scan, without a window: waits for one
// device to announce itself (service pin or 8-character device message) and
// finds the device type for it, or scans every open network for its nodes and
// hands the answers out one at a time. It drives the connection form, which
// routes the networks' events back to it while ServicePinMode is set, and it
// speaks to its window through TWaitServicePinView. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corvida/sync/form/ConnectionForm.h"
#include "platform/StringList.h"

class TDatMdlWaitServicePin;

// What the wait needs of its window.
class TWaitServicePinView {
 public:
  virtual ~TWaitServicePinView() = default;
  // Shows `text` in the large label.
  virtual void ShowLabelText(const std::string& text) = 0;
  // Shows the window without a modal loop (the scan).
  virtual void ShowModeless() = 0;
  // Ends the modal wait with OK (`ok`) or Cancel; outside a modal wait only
  // the result is kept.
  virtual void EndModalWait(bool ok) = 0;
  // Turns the button into an OK button.
  virtual void TurnButtonIntoOk() = 0;
  virtual void StartAnimation() = 0;
  virtual void StopAnimation() = 0;
};

class TWaitServicePinCore : public TServicePinListener {
 public:
  // How long a scan waits for its first answer, and after each further one.
  static constexpr int kFirstAnswerTimeout = 20000;
  static constexpr int kNextAnswerTimeout = 50000;
  // The length of a found-node entry.
  static constexpr int kEntryWidth = 34;
  // The modes.
  static constexpr std::uint8_t kModeWait = 0;
  static constexpr std::uint8_t kModeScan = 2;

  // Makes the device-type data module (into DatMdlWaitServicePin) and
  // installs itself as `form`'s service-pin listener. Neither `form` nor
  // `view` is owned; both must outlive the core.
  TWaitServicePinCore(TFrmSincronizzazione& form, TWaitServicePinView& view);
  // Detach, then frees the data module.
  ~TWaitServicePinCore() override;
  TWaitServicePinCore(const TWaitServicePinCore&) = delete;
  TWaitServicePinCore& operator=(const TWaitServicePinCore&) = delete;

  // How the latest scan ended: with an end-of-scan answer, by its time-out,
  // by Cancel, or by a failure (an exception on the way).
  enum class TScanEnd { None, Answered, TimedOut, Cancelled, Failed };

  std::uint8_t Mode = kModeWait;            // 0: wait for one announcement; 2: node scan
  bool ShortId = false;                     // the last announcement carried an 8-character identifier
  bool NoMoreNodes = false;                 // an end-of-scan answer arrived since the scan started
  bool Collected = false;                   // a scan ended without time-out; its entries are handed out
  std::unique_ptr<TStringList> FoundNodes;  // the found-node entries, oldest first; none before a scan
  bool Cancelled = false;                   // the user pressed the button during a scan
  std::string NodeId;                       // identifier of the device that announced itself
  std::string DeviceType;                   // its device type, or the unmatched text followed by "?"
  std::string ProgramId;                    // its program identifier; empty for an 8-character identifier
  TScanEnd ScanEnd = TScanEnd::None;        // how the latest scan ended; None before the first

  // The next found node. When no scan is being handed out, a new one runs
  // first: the window is shown modeless, every open network scans, and the
  // wait ends at the first end-of-scan answer, at Cancel, or when no answer
  // came for 20 s (50 s after the latest one); a scan that timed out or was
  // cancelled hands out no entry (ScanEnd tells which way it ended). Gives
  // nodeId (12 upper-case hexadecimal digits), deviceType (8 characters,
  // blank-padded) and programId; false when no node is left, and the next
  // call starts a new scan.
  bool GetNextNode(std::string& nodeId, std::string& deviceType, std::string& programId);
  // GetNextNode with Mode set to 2 at the start of each scan, also giving the
  // node's LON subnet and node.
  bool GetNextNodeWithAddress(std::string& nodeId, std::string& deviceType, std::string& programId,
                              int& subnet, int& node);

  // The device type of a program identifier (ShortId false) or 8-character
  // identifier (ShortId true): the DspProgramId of the first TipiDispositivo
  // row, in table order, whose kind and model fit the text with blanks and
  // control characters trimmed; otherwise that trimmed text followed by "?".
  // Throws EDatabaseError when the table cannot be read.
  std::string LookupDeviceType(const std::string& text);

  // The found-node entry of one scan answer: identifier (12), device type
  // (8), subnet (3), node (3), each left-aligned and blank-padded or cut,
  // then the program identifier as it came.
  static std::string MakeFoundNodeEntry(const std::string& neuronIdHex, const std::string& deviceType,
                                        int subnet, int node, const std::string& programId);

  // The window is being shown: Cancelled and NodeId cleared, the animation
  // started, the label set by Mode; in the wait mode the service-pin trap is
  // armed on every open network; ServicePinMode set.
  void FormShow();
  // The window closes: ServicePinMode cleared.
  void FormClose();
  // The button: in a scan it cancels; otherwise it ends the modal wait (OK
  // once it has become an OK button, else Cancel with the label cleared).
  void BtnClick();
  // Stops receiving events: ServicePinMode cleared and the listener removed
  // from the form. Safe to call more than once.
  void Detach();

  bool WindowShown() const { return shown_; }
  bool ButtonIsOk() const { return buttonOk_; }

  // ---- Events from the connection form -------------------------------------
  void OnNodeFoundReturned(TNetwork* sender, const std::string& programId, const std::string& programIdHex,
                           const std::string& neuronIdHex, int state, int subnet, int node) override;
  void OnNoMoreNodeReturned(TNetwork* sender, int count) override;
  void OnServicePinArrived(TNetwork* sender, const std::string& programId, const std::string& programIdHex,
                           const std::string& neuronIdHex, int state, int subnet, int node, int domainLength,
                           const std::string& domainHex) override;
  void OnUpdateArrived(TNetwork* sender, int header0, int header1, int header2, int length,
                       const std::string& messageHex) override;

 private:
  bool NextNode(bool withAddress, std::string& nodeId, std::string& deviceType, std::string& programId,
                int& subnet, int& node);
  void RunScan(bool withAddress);
  // Takes an announcement: the identifier, its program identifier and its
  // type looked up with ShortId = `shortId`. A type that cannot be looked up
  // is reported and the announcement is not taken.
  void Announce(bool shortId, const std::string& nodeId, const std::string& programId,
                const std::string& lookupText);

  TFrmSincronizzazione& form_;
  TWaitServicePinView& view_;
  std::unique_ptr<TDatMdlWaitServicePin> dataModule_;
  bool attached_ = false;
  bool shown_ = false;
  bool buttonOk_ = false;
  int answers_ = 0;  // node-scan answers taken in the running scan
};
