// A simulated block controller: the record lists of a RecordListDevice (its
// list 11 is erased by a full programming), the configuration preset (0x89)
// it keeps and answers on a configuration request (0x83) with its
// configuration status (0x8A), and the table of the Zq devices it serves,
// handed over one record at a time: the memory request (0x92) brings the
// first record, each memory acknowledgement (0x95) the next, and the list
// acknowledgement (252) marks the end. Each record answers the request that
// asked for it (a fault on the bus reaches it).
#pragma once

#include <vector>

#include "RecordListDevice.h"

namespace sim {

class GarvoDevice : public RecordListDevice {
 public:
  GarvoDevice(const std::string& neuronIdHex, const std::string& programId);

  // The 24 configuration bytes after the target of the last 0x89 preset
  // (user first to Zq master count), as the status answers them.
  Bytes Configuration = Bytes(24, 0);
  int ConfigurationPresets = 0;

  // The Zq device table: each record is 30 bytes, the Zq identifier (its
  // kind byte first) and the device's addresses and settings.
  std::vector<Bytes> ZqDevices;
  // The device message code that carries a record, the record right after it.
  int ZqRecordCode = 0x8F;

  // Zq devices the controller serves (not owned): the table handed over is
  // ZqDevices followed by the records of each served device, made when the
  // memory request asks for the table, so they show what was programmed.
  std::vector<const SimulatedDevice*> Served;
  // How many records of the table the controller hands over before it falls
  // silent: neither a further record nor the end of the table answers the
  // memory requests (0: it is deaf to the first). -1: the whole table.
  int RecordsBeforeSilence = -1;

 private:
  // Sends the record at `next_`, or the end of the table.
  void SendZqRecord();
  std::size_t next_ = 0;
  std::vector<Bytes> table_;  // the table being handed over

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
