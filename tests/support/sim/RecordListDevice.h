// A simulated device that keeps numbered record lists the way door panels
// and porter switchboards do: written, read back, found by code, deleted one
// by one and erased list by list over the record messages.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "SimulatedDevice.h"

namespace sim {

// Writes: a record preset opens a record, memory data messages bring its
// bytes, the memory CRC stores it when the checksum matches; each step is
// acknowledged (0x95). Reads: a record request (the first record, the next
// one, or the user record of a code) is answered with the record status,
// then each acknowledgement brings the next block and finally the checksum.
// Lists are kept by the device table byte the messages carry.
class RecordListDevice : public SimulatedDevice {
 public:
  // One stored record: its class and flags byte, the sizes its preset gave
  // (count: the fixed part; length: the data part) and its count + length
  // bytes as they were written.
  struct Record {
    int classByte = 0;
    int count = 0;
    int length = 0;
    Bytes bytes;
  };

  RecordListDevice(const std::string& neuronIdHex, const std::string& programId);

  // The lists, by device table byte.
  std::map<int, std::vector<Record>> Lists;

  // ---- Fault knobs ----------------------------------------------------------
  // The next record read back carries a checksum that does not match it.
  bool CorruptNextReadChecksum = false;

  // ---- What happened -----------------------------------------------------------
  int ChecksumFailures = 0;  // writes whose checksum did not match
  int ListDeletions = 0;

  // The user code (first text) of a record, from its class byte.
  static std::string CodeOf(const Record& record);

 private:
  struct Write {
    int table = 0;
    Record record;
  };
  // A record on its way to the program, block by block.
  struct Read {
    Bytes bytes;
    std::size_t sent = 0;
    bool checksumSent = false;
    int checksum = 0;
  };

  void OnPreset(const Bytes& message);
  void OnMemoryData(const Bytes& message);
  void OnMemoryCrc(const Bytes& message);
  void OnRecordRequest(const Bytes& message);
  void OnMemoryDataAck(const Bytes& message);
  void OnRecordDelete(const Bytes& message);
  void OnListDeletion(const Bytes& message);
  // Answers the record status of `record` (or of no record) and prepares its
  // blocks.
  void StartRead(int table, const Record* record, int statusWord);
  void Acknowledge();

  std::optional<Write> write_;
  std::optional<Read> read_;
  // The record of the last read (table byte and index), for the delete.
  std::optional<std::pair<int, std::size_t>> lastRead_;
  int readTable_ = -1;
  std::size_t cursor_ = 0;

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
