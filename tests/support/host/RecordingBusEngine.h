// A bus-request engine for the host harness that only records: every request
// a plug-in makes through the host is one line of `Log` ("wait <message>",
// "connection <message>", "address <id> ..."), each waiting request answers
// `Answer`, and IsConnected answers `Connected`. It lets a test see exactly
// what a family would put on the bus, with no adapter, no time-out and no
// device behind it. Header only.
#pragma once

#include <string>
#include <vector>

#include "corvida/plant/MainInterfaceImpl.h"

// Stands in for the bus engine and turns the requests into lines of text, so that a test can
// compare what would have been sent. Requests that answer success or failure go through Wait,
// which records the line and returns Answer; plain sends append their line themselves. Reference
// and buffer arguments are never written, so even after a true answer the caller finds its own
// earlier values in them. Several arguments are left out of the lines, and the delay, time-out,
// reset and routing calls leave no trace.
class TRecordingBusEngine final : public TBusRequestEngine {
 public:
  // Read by IsConnected alone: while it is false, requests are still recorded and still answered
  // with Answer.
  bool Connected = true;
  // One value serves all waiting requests and is read at each call, so a test can change it
  // between two steps.
  bool Answer = true;
  // Nothing in the class empties it; a test that looks at one action by itself clears it
  // beforehand.
  std::vector<std::string> Log;

  // The lines of `Log` that begin with `kind` + " ", without that word.
  std::vector<std::string> Lines(const std::string& kind) const {
    std::vector<std::string> lines;
    // The space after the word must match too: Lines("user") turns "user 5 12" into "5 12" but
    // passes over "user- 5 12", and Lines("read") does not pick up "read-user 5".
    for (const std::string& line : Log)
      if (line.rfind(kind + " ", 0) == 0) lines.push_back(line.substr(kind.size() + 1));
    return lines;
  }
  // The application messages, waited for or not, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    // The match is tied to the start of the line, so "nowait 01" is not also taken for a "wait "
    // line and no message is listed twice. Word and explicit messages are left out.
    for (const std::string& line : Log)
      for (const char* kind : {"wait ", "nowait ", "connection "})
        if (line.rfind(kind, 0) == 0) messages.push_back(line.substr(std::string(kind).size()));
    return messages;
  }

  void SetRouteRepliesToEngine(bool) override {}
  bool IsConnected() override { return Connected; }
  // The code is written in decimal: code 0x83 appears as 131.
  void SendExplicitMessage(const std::string& id, int code, const std::string& hex) override {
    Log.push_back("explicit " + id + " " + std::to_string(code) + " " + hex);
  }
  void ResetRequestStates() override {}
  void SendConnectionMessage(const std::string& hex) override { Log.push_back("connection " + hex); }
  void SendWordMessage(const std::string& address, int value) override {
    Log.push_back("word " + address + " " + std::to_string(value));
  }
  void Delay(int) override {}
  void SendDescriptionPreset(const std::string& address, const std::string& text) override {
    Log.push_back("description " + address + " " + text);
  }
  void SendDescriptionRequest(const std::string& address) override {
    Log.push_back("description? " + address);
  }
  void SendConfigurationRequest(const std::string& address) override {
    Log.push_back("configuration? " + address);
  }
  void SendRecordPreset(const std::string& address, int table, int selector, int count, int length) override {
    Log.push_back("preset " + address + " " + std::to_string(table) + " " + std::to_string(selector) + " " +
                  std::to_string(count) + " " + std::to_string(length));
  }
  // The bytes themselves are not recorded, so two writes that differ only in content give the same
  // line.
  void SendMemoryData(const std::string& address, int count, const std::string&) override {
    Log.push_back("data " + address + " " + std::to_string(count));
  }
  void SendMemoryCrc(const std::string& address, int checksum) override {
    Log.push_back("crc " + address + " " + std::to_string(checksum));
  }
  bool SetNodeAddress(const std::string& id, const std::string& domain, int length, int group, int&,
                      int&) override {
    return Wait("address " + id + " " + domain + " " + std::to_string(length) + " " + std::to_string(group));
  }
  bool ReadNodeIdentity(const std::string& id, int&, int&, std::string&) override {
    return Wait("identity " + id);
  }
  bool SendMessageAndWait(const std::string& hex, const TPresetAcknowledgers&) override {
    return Wait("wait " + hex);
  }
  bool SendMessageNoWait(const std::string& hex, const TPresetAcknowledgers&) override {
    return Wait("nowait " + hex);
  }
  // The last argument is not in the line, so a test cannot check it through Log.
  bool DeleteDatabaseList(const std::string& address, int list, int) override {
    return Wait("erase " + address + " " + std::to_string(list));
  }
  bool WriteRecord(const std::string& address, int table, int, const std::string&) override {
    return Wait("record " + address + " " + std::to_string(table));
  }
  bool WriteRawRecord(const std::string& address, int table, const std::string&) override {
    return Wait("raw " + address + " " + std::to_string(table));
  }
  bool WriteTextRecord(const std::string& address, const std::string&, int key, int) override {
    return Wait("text " + address + " " + std::to_string(key));
  }
  bool DeleteUserRecord(const std::string& address, const std::string& key) override {
    return Wait("user- " + address + " " + key);
  }
  bool WriteUserRecord(const std::string& address, int key, const std::string&, int,
                       const std::string&) override {
    return Wait("user " + address + " " + std::to_string(key));
  }
  // Uses the same word as WriteUserRecord, so Log does not show whether a record was written or
  // replaced.
  bool ReplaceUserRecord(const std::string& address, int key, const std::string&, const std::string&, int,
                         const std::string&) override {
    return Wait("user " + address + " " + std::to_string(key));
  }
  bool ReadTableRecord(const std::string& address, int table, void*, bool) override {
    return Wait("read " + address + " " + std::to_string(table));
  }
  bool ReadUserRecord(const std::string& address, void*, bool) override {
    return Wait("read-user " + address);
  }
  bool ReadMemoryBackup(const std::string& address, std::string&) override {
    return Wait("backup " + address);
  }
  bool ReadMemoryDataAck(const std::string& address, std::string&) override { return Wait("ack " + address); }
  void StartTimeout(int) override {}
  void StopTimeout() override {}
  // No wait ever lasts: a plug-in waiting for a reply gives up at once.
  bool TimedOut() override { return true; }

 private:
  // The line is added before the answer is given, so refused requests are in Log too, and a caller
  // that tries again shows up as repeated lines.
  bool Wait(const std::string& line) {
    Log.push_back(line);
    return Answer;
  }
};
