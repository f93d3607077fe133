// The modem line's connection path: dials the plant's modem line with the
// form's modem-line component, runs the login exchange with the telephone
// module that answers it, puts a LON network on the call and checks that the
// device behind the line is the plant's own before the plant counts as
// connected. A call that ends by itself (the far side hangs up, the carrier
// is lost) disconnects the plant. GUI thread only.
#pragma once

#include <string>

#include "corvida/bus/Tapi.h"
#include "corvida/sync/form/ConnectionForm.h"

// The login word the telephone module expects; never traced.
inline constexpr char kModemLoginWordKey[] = "ModemLoginWord";
inline constexpr char kModemLoginWordDefault[] = "tolvin";

class TModemLineConnection : public TModemLinePath {
 public:
  // How long each step of the login exchange waits for the module.
  static constexpr int kLoginReadTimeout = 4000;
  static constexpr int kGreetingSize = 13;
  static constexpr int kReplySize = 12;

  // Dials the line of "DialMode" (-1 when it is not a number) with the
  // progress dialog, logs in with the word of "ModemLoginWord", opens the
  // modem-line channel with one LON network on the form, marks the plant
  // connected and checks its identity with the row's password. False, with
  // the line left for the caller to close, when any step fails.
  bool Connect(TFrmSincronizzazione& form, const TPlantConnectionRow& row) override;
  // Hangs up the line.
  void Close() override;

  // The login exchange on a connected call with "Interface" "MODEM": drops
  // the module's greeting, sends `loginWord` and a carriage return, and
  // takes the module's answer (up to 12 bytes, cut at a zero byte) into
  // `reply`. False when the word could not be sent; true (with nothing done)
  // without a call.
  bool LoginPlant(std::string& reply, const std::string& loginWord);
  // True when `reply` is a 12-character identifier, every network answers
  // the welcome request (with `plant` as the identity the interface should
  // have, so a matching interface is left alone) and the device named by
  // `reply` holds `expectedPassword` (blanks around its text do not count,
  // letter case does).
  bool CheckPlantIdentity(TFrmSincronizzazione& form, const std::string& reply,
                          const std::string& expectedPassword, const TNetworkInformation& plant);

  // The modem-line component of the connection.
  TTapi TapiPort;

 private:
  void CallEnded();

  TFrmSincronizzazione* form_ = nullptr;
  bool connecting_ = false;
};

// The program's modem line, made on first use and kept for the whole run.
TModemLineConnection& ProgramModemLine();
