// The rules every device family's bus messages follow, stated once: the
// identifier a device of a type is addressed by (its length from the
// delivered type table, through the host), how a number stored in the plant
// goes into a message field (a released address and none included), and
// the one way a value that no message may carry reaches the installer. A
// family keeps its tables and byte layouts and calls these.
// GUI thread only; the host is reached through the frame's MainInterface().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TTreeNode;

// ---- Identifiers --------------------------------------------------------------------------

// The hexadecimal digits of a Zq device's identifier (types of kind "A")
// and of a Neuron identifier (kind "P").
inline constexpr std::size_t kZqIdDigits = 8;
inline constexpr std::size_t kNeuronIdDigits = 12;

// True for an identifier a message carries as its text stands: 8 or 12
// hexadecimal digits, either case.
[[nodiscard]] bool IsBusIdentifier(const std::string& id);
// True for a Neuron identifier: 12 hexadecimal digits, the 6 bytes the
// layouts of the LON devices hold.
[[nodiscard]] bool IsNeuronIdentifier(const std::string& id);

// True when a device of the type `classId` is addressed by `id` (the host's
// IdentifierFitsType: 8 characters for the "A" types, 12 for the "P" types
// of the delivered type table). Otherwise nothing may be sent: the refusal
// reaches the installer (ReportIdentifierRefusal) and the answer is false.
[[nodiscard]] bool CheckIdentifierOfType(const std::string& classId, const std::string& id);

// ---- Values ---------------------------------------------------------------------------------

// Which stored numbers a message field takes. Every value taken goes out as
// its low bits, so a released address (-1) is all ones ("FFFF").
enum class TWire : std::uint8_t {
  LowBits,  // any number (the layouts that cut every value to its field)
  Count,    // 0 up to the field's largest value
  Address,  // a call address: -1 (released), or 0 (none) up to the largest value
  Signed,   // two's complement: from minus half the field's range up to its largest value
};

// `value` as `digits` upper-case hexadecimal digits when `kind` lets a field
// of that size take it; false, with `out` untouched, otherwise.
[[nodiscard]] bool EncodeField(long long value, int digits, TWire kind, std::string& out);

// A call address read from a 16-bit field, as the plant stores it: all ones
// (FFFF) is the released address a renumbering left, -1; any other word
// stands as it is.
int StoredAddress(int word);

// One bus message built as hexadecimal text, field by field: the code, the
// target's identifier as its text stands, then the fields. The first field
// whose value the field cannot take refuses the whole message.
class TBusMessage {
 public:
  // The message `code` to `target`, which must be an identifier of 8 or 12
  // hexadecimal digits, or of `idDigits` when it is given (a layout that
  // holds a Neuron identifier); any other target refuses the message.
  TBusMessage(int code, const std::string& target, std::size_t idDigits = 0);

  // Appends `value` as `digits` hexadecimal digits, as `kind` allows;
  // `field` names it in a refusal.
  TBusMessage& Add(const char* field, long long value, int digits, TWire kind);
  TBusMessage& Word(const char* field, long long value) { return Add(field, value, 4, TWire::Count); }
  TBusMessage& Byte(const char* field, long long value) { return Add(field, value, 2, TWire::Count); }
  TBusMessage& Address(const char* field, long long value) { return Add(field, value, 4, TWire::Address); }
  // A field of a layout that cuts every value: never refused.
  TBusMessage& LowBits(long long value, int digits) { return Add("", value, digits, TWire::LowBits); }
  // Refuses the message for `field`'s `value`, which a rule of the layout
  // itself (not of the field's size) cannot carry.
  TBusMessage& Refuse(const char* field, long long value);

  bool Refused() const { return refused_; }
  // The fields appended so far, in order: their names (empty for LowBits),
  // values and places in the text.
  struct TField {
    std::string Name;
    long long Value = 0;
    std::size_t Begin = 0;
    std::size_t Digits = 0;
  };
  const std::vector<TField>& Fields() const { return fields_; }
  // The text built so far, refused or not, without reporting anything.
  const std::string& Built() const { return text_; }
  const std::string& Target() const { return target_; }
  // The message; "" when it was refused, and the refusal then reaches the
  // installer, once, naming the target's device (DeviceNamed), the field and
  // the value.
  std::string Text();

 private:
  std::string target_;
  std::string text_;
  // The refused field's name; empty when the target was refused.
  std::string field_;
  std::string value_;
  std::vector<TField> fields_;
  bool refused_ = false;
  bool reported_ = false;
};

// ---- Refusals ---------------------------------------------------------------------------------

// The device as a refusal names it: the text of the tree's node that holds
// `id` with the identifier, "Text (id)"; the identifier alone when no node
// holds it (a device reset to its factory values).
std::string DeviceNamed(const std::string& id);

// Tells the installer that nothing goes to `device`: its `field` (English,
// translated here) holds `value`, which no message of it can carry. The host
// shows it on the status line and keeps it for the box that ends the
// operation (TMainInterface::ReportRefusal); the debug output has it too.
void ReportValueRefusal(const std::string& device, const std::string& field, const std::string& value);
// The same for an identifier that does not fit the type of `device`.
void ReportIdentifierRefusal(const std::string& device, const std::string& id);
// The same for a read of `device`, whose kind of device cannot be read back:
// nothing is asked of it.
void ReportUnreadable(const std::string& device);

// ---- Read-backs ---------------------------------------------------------------------------------

// Whether `held`, what the device `target` holds read back after a
// programming, is `sent`, what the programming sent. When not, the
// installer is told: the device (DeviceNamed), its `field` (English,
// translated here) and both values. The host keeps it for that device's
// line in the box that ends the operation (TMainInterface::ReportMismatch);
// the debug output has it too. No refusal: the device is tried again.
[[nodiscard]] bool HeldAsSent(const std::string& target, const std::string& field, const std::string& sent,
                              const std::string& held);
// The same for the `field` of a row, a button or a key the device holds by
// its own `number` (the first differing one: "button 12").
[[nodiscard]] bool HeldAsSent(const std::string& target, const std::string& field, int number,
                              const std::string& sent, const std::string& held);

// Whether the device `target` answers the domain query with the subnet and
// node it was set to (the set requests' answers name neither); the first
// that differs is told as HeldAsSent tells it.
[[nodiscard]] bool NodeAddressHeldAsSent(const std::string& target, int subnet, int node, int heldSubnet,
                                         int heldNode);

// The same for a message built from the record sent and the same message
// built from the record read back: the first named field that differs is
// reported with both values (`what`, English, names the message, and stands
// alone when only an unnamed field or the length differs).
// Fields are compared as they go out (a released address read back as 65535
// is the -1 sent); a column of the plant's tables is named as it stands.
[[nodiscard]] bool MessageHeldAsSent(const char* what, const TBusMessage& sent, const TBusMessage& held);
// The same for one of several such messages, named by its own `number`
// ("block row 3").
[[nodiscard]] bool MessageHeldAsSent(const char* what, int number, const TBusMessage& sent,
                                     const TBusMessage& held);
