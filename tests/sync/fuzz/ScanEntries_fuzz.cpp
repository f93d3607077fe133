// Fuzz target: the found-node entries of a bus scan, as the devices that
// answer it describe themselves, taken through the scan's list and handed
// out as the recovery (with the LON address) and the node information take
// them. The input, cut at each 0xFF byte, is one answer per part: six bytes
// of its identifier, its subnet and node (a byte each), then the program
// identifier it reports, any bytes. Every answer must come out once, in
// order: its identifier in 12 upper-case hexadecimal digits, its subnet and
// node as sent, its program identifier as it came, and a device type of 8
// characters; none is lost to another answer's text, and the scan does not
// fail on any.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/StringList.h"
#include "platform/data/Database.h"
#include "tests/support/FuzzScratch.h"

namespace {

class NoView : public TWaitServicePinView {
 public:
  void ShowLabelText(const std::string&) override {}
  void ShowModeless() override {}
  void EndModalWait(bool) override {}
  void TurnButtonIntoOk() override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
};

class SilentPrompter : public MessagePrompter {
 public:
  int ShowMessage(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return mrOk; }
  bool PromptText(const std::string&, const std::string&, std::string&) override { return false; }
};

// The device types of a delivered table, in a database of this process,
// and the scan over them; gone when the process ends.
struct TScanRig {
  TScanRig() {
    std::filesystem::create_directories(folder);
    TDatabase::CreateDatabaseFile(folder.string());
    database.SetFolder(folder.string());
    database.Open();
    database.ExecuteDirect(
        "CREATE TABLE TipiDispositivo (DspProgramId TEXT(8), TipDspModello TEXT(8), TipDspTipoId TEXT(1));"
        "INSERT INTO TipiDispositivo VALUES ('Velmar', 'VELMAR', 'P'), ('Garvo', 'GARVO', 'P'), "
        "('Kemra', '0012', 'A'), ('Norvik', 'NORVIK', 'P');");
    SetPrompter(&prompter);
    scan = std::make_unique<TWaitServicePinCore>(form, view);
  }
  ~TScanRig() {
    scan.reset();
    database.Close();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  TFuzzScratch scratch{"scan"};
  std::filesystem::path folder = scratch.Path();
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  SilentPrompter prompter;
  TDatabase database{"Ostrel"};
  TPlainShellState shell;
  TFrmSincronizzazione form{shell, "Ostrel"};
  NoView view;
  std::unique_ptr<TWaitServicePinCore> scan;
};

struct TAnswer {
  std::string Id;
  int Subnet = 0;
  int Node = 0;
  std::string ProgramId;
};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TScanRig rig;
  std::vector<TAnswer> answers;
  std::string part;
  auto take = [&] {
    if (part.size() >= 8) {
      answers.push_back({Hex(part.substr(0, 6)), static_cast<unsigned char>(part[6]),
                         static_cast<unsigned char>(part[7]), part.substr(8)});
    }
    part.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      take();
    } else {
      part += static_cast<char>(data[i]);
    }
  }
  take();
  TWaitServicePinCore& scan = *rig.scan;
  // Both ways the entries are taken: with the address (the recovery) and
  // without (the node information).
  for (const bool withAddress : {true, false}) {
    scan.FoundNodes = std::make_unique<TStringList>();
    scan.Collected = false;
    scan.ScanEnd = TWaitServicePinCore::TScanEnd::None;
    for (const TAnswer& answer : answers) {
      scan.OnNodeFoundReturned(nullptr, answer.ProgramId, "", answer.Id, 4, answer.Subnet, answer.Node);
    }
    scan.Collected = true;
    for (const TAnswer& answer : answers) {
      std::string id, type, programId;
      int subnet = -1, node = -1;
      const bool given = withAddress ? scan.GetNextNodeWithAddress(id, type, programId, subnet, node)
                                     : scan.GetNextNode(id, type, programId);
      if (!given || id != Upper(answer.Id) || programId != answer.ProgramId || type.size() != 8) std::abort();
      if (withAddress && (subnet != answer.Subnet || node != answer.Node)) std::abort();
    }
    std::string id, type, programId;
    int subnet = 0, node = 0;
    if (scan.GetNextNodeWithAddress(id, type, programId, subnet, node)) std::abort();
    if (scan.ScanEnd == TWaitServicePinCore::TScanEnd::Failed) std::abort();
  }
  return 0;
}
