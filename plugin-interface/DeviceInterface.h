// The object through which the host reaches a plug-in library: a table of
// three operations followed by the pointer to the host's service object.
// Every plug-in library exports `_GetDeviceInterface`, which hands out its one
// instance; the host writes `Main` right after that call and clears it before
// it releases the library.
#pragma once

#include <cstdint>
#include <string>

class TTreeNode;
class TMainInterface;

class TDeviceInterface {
 public:
  // Handles one event (codes and records: Events.h) delivered to `node`
  // (null when the host asks about the device type rather than a node) and
  // posted by `source` (may be null). Answers 0 for a code it does not handle
  // and for every code of 26 or more; the meaning of other answers is the
  // event's.
  virtual int HandleEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) = 0;
  // One variable of `node`: a "$$" meta variable or a caption of the node's
  // data sheet in the current language. The empty text for an unknown name.
  virtual std::string GetData(TTreeNode* node, const std::string& name) = 0;
  // Writes one variable of `node`; true when the name was known and the
  // value written.
  virtual bool SetData(TTreeNode* node, const std::string& name, const std::string& value) = 0;

  // The host's service object; null while the library is not attached.
  TMainInterface* Main = nullptr;

 protected:
  // The table has no destructor entry: the host never deletes a plug-in's
  // object, and the library deletes it as its own class.
  ~TDeviceInterface() = default;
};

// The exported entry of every plug-in library: no arguments, the library's
// one TDeviceInterface (the same object on every call; null when the library
// could not make it).
using TGetDeviceInterfaceFunction = TDeviceInterface* (*)();
inline constexpr char kGetDeviceInterfaceExport[] = "_GetDeviceInterface";
