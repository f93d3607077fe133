// An engine link without a bus for the engine's unit tests: it records every
// message the engine hands over, with its virtual time, and answers from a
// script: device messages go to the reply dispatcher and explicit results to
// the engine's handler, posted to the GUI thread so that they arrive inside
// the engine's wait. Runs on a VirtualGuiThread without real grace.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/ReplyDispatcher.h"
#include "platform/GuiThread.h"

// A device message as hexadecimal text: the code, the source identifier (for
// codes 128 to 250) and the payload, padded with zeros to 31 bytes.
inline std::string DeviceMessage(const std::string& codeHex, const std::string& source,
                                 const std::string& payloadHex) {
  std::string text = codeHex + source + payloadHex;
  if (text.size() < 62) text.resize(62, '0');
  return text;
}

class ScriptedLink : public engine::TEngineLink {
 public:
  using Millis = GuiThreadServices::Millis;

  struct Sent {
    char kind;        // 'c' connection message, 'e' explicit message
    std::string hex;  // the message, or the explicit data
    std::string id;   // explicit: the node
    int code = 0;     // explicit: the network-management code
    Millis at{0};
  };
  struct ExplicitReply {
    std::string source;
    int status = 1;
    int code = 0;
    std::string data;
  };

  ScriptedLink() { previous_ = engine::SetEngineLink(this); }
  ~ScriptedLink() override { engine::SetEngineLink(previous_); }

  // Device messages answering a connection message.
  std::function<std::vector<std::string>(const std::string& hex)> answerConnection;
  // The result answering an explicit message, if any.
  std::function<std::optional<ExplicitReply>(const std::string& id, int code, const std::string& data)>
      answerExplicit;

  bool connected = true;
  std::vector<Sent> sent;

  std::vector<std::string> ConnectionMessages() const {
    std::vector<std::string> texts;
    for (const Sent& s : sent) {
      if (s.kind == 'c') texts.push_back(s.hex);
    }
    return texts;
  }

  bool PlantConnected() override { return connected; }
  void WriteConnectionOnAllNetworks(const std::string& hex) override {
    sent.push_back(Sent{'c', hex, {}, 0, Gui().Now()});
    if (!answerConnection) return;
    for (const std::string& reply : answerConnection(hex)) {
      Gui().Post([reply] { engine::UpdateArrivedParser(reply); });
    }
  }
  void ExplicitMessageOnAllNetworks(const std::string& idHex, int, int code, const std::string& hex,
                                    int) override {
    sent.push_back(Sent{'e', hex, idHex, code, Gui().Now()});
    if (!answerExplicit) return;
    if (std::optional<ExplicitReply> reply = answerExplicit(idHex, code, hex)) {
      Gui().Post([r = *reply] { engine::ExplicitMessageResult(r.source, r.status, r.code, r.data); });
    }
  }
  void StartTimeout(int milliseconds) override {
    ++timeoutsStarted;
    timeout_.Start(milliseconds);
  }
  void StopTimeout() override { timeout_.Stop(); }
  bool TimedOut() override { return timeout_.TimedOut(); }

  int timeoutsStarted = 0;

 private:
  engine::TEngineLink* previous_ = nullptr;
  engine::TEngineTimeout timeout_;
};

// A fresh engine state for each test: the state is process-wide.
inline void ResetEngine() { engine::State() = engine::TEngineState(); }
