// The quiet handshake between a test's virtual clock and the simulated peers
// on their pseudo-terminals (VirtualGuiThread::SetQuietCheck). The line
// between the program's serial channel and an adapter is quiet when the
// adapter has taken and handled every byte the program wrote, and no byte the
// adapter wrote waits in the line or in the hands of the channel's reader
// (what the reader posted, the virtual clock runs before it moves); the
// modem's line likewise, by the bytes each end counts. Header only; link
// corvida-bus (and corvida-sync for the form's lines).
#pragma once

#include <vector>

#include "SimulatedAdapter.h"
#include "SimulatedModem.h"
#include "corvida/bus/SerialDataChannel.h"
#include "corvida/bus/Tapi.h"
#include "corvida/sync/form/ConnectionForm.h"

namespace sim {

// Whether nothing is on its way between `channel` (the program's, open on
// `adapter`'s port) and `adapter`. Without a channel, only the adapter's
// side counts: what a closed channel wrote last still reaches the adapter,
// and what the adapter answers then reaches nobody.
inline bool SerialLineQuiet(const SimulatedAdapter& adapter, const TSerialDataChannel* channel) {
  if (!adapter.Quiet() || adapter.BytesWaitingForAdapter()) return false;
  if (channel == nullptr) return true;
  // An adapter unplugged: the channel's reader owes the line's loss until
  // the channel has taken it.
  if (!adapter.IsPluggedIn()) return (channel->GetStatus() & dcsConnected) == 0;
  // The line first, the reader after: what the reader took off the line
  // since, it has posted or still holds.
  return adapter.BytesWaitingForProgram() == 0 && channel->ReaderQuiet();
}

// The serial channel the form holds on `adapter`'s port; null when none.
inline const TSerialDataChannel* FormChannelTo(const TFrmSincronizzazione& form,
                                               const SimulatedAdapter& adapter) {
  for (int slot = 0; slot < form.ChannelCount(); ++slot) {
    const auto* serial = dynamic_cast<const TSerialDataChannel*>(form.Channel(slot));
    if (serial && serial->GetPortName() == adapter.PortPath()) return serial;
  }
  return nullptr;
}

// Whether the lines between the form's serial channels and `adapters` are
// all quiet (for an adapter the form holds no channel to, its own side).
inline bool FormLinesQuiet(const TFrmSincronizzazione& form,
                           const std::vector<const SimulatedAdapter*>& adapters) {
  for (const SimulatedAdapter* adapter : adapters) {
    if (!SerialLineQuiet(*adapter, FormChannelTo(form, *adapter))) return false;
  }
  return true;
}

// Whether nothing is on its way between the program's modem line `program`,
// the simulated `modem` and, behind it, `adapter` (null: none): what one end
// handed to a line the other has not read yet. A pseudo-terminal hands bytes
// on a little after they were written, and until then neither end sees them,
// so the counts say it, not the lines' queues. The program's port counts what
// it flushes unread, and the modem keeps the adapter's line open between
// calls, so that no byte is lost uncounted; only a dropped carrier closes the
// program's line for good.
inline bool ModemLineQuiet(const TTapi& program, const SimulatedModem& modem,
                           const SimulatedAdapter* adapter) {
  if (!modem.Idle() || !program.LineQuiet()) return false;
  if (adapter != nullptr && (!adapter->Quiet() || modem.ToAdapter() != adapter->BytesRead() ||
                             adapter->BytesWritten() != modem.FromAdapter()))
    return false;
  return !modem.PortOpen() ||
         (program.BytesWritten() == modem.FromProgram() && modem.ToProgram() == program.BytesRead());
}

}  // namespace sim
