// The plug-in frame: the code every plug-in library compiles in around its
// family's own parts. It makes the library's one interface object when the
// library is loaded (with the load banner "DLL" + model word + " loaded"),
// exports it as `_GetDeviceInterface`, dispatches the 26 event codes to the
// family's handlers through a table, and answers the common part of GetData
// and SetData: the lazy load of a node's LON and call addresses, the "$$"
// meta variables, captions compared in the current language, the trace of an
// unknown name and the state change after a successful write.
//
// A library describes itself with one TPluginParameters, handed out by the
// function PluginParameters() that it defines. No exception leaves the three
// operations of the interface object: each catches everything, traces it and
// answers 0, the empty text or false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"

class TMainInterface;
class TTreeNode;
struct TTreeNodeDeviceData;

// The names of the device fonts of code pages 437, 866 and 850, as the main
// program names them.
inline constexpr const char* kDeviceFontNames[] = {"Ostrel437", "Ostrel866", "Ostrel850"};

// ---- Events ---------------------------------------------------------------------

// One event handler of a library: the parameters of HandleEvent in the same
// order (self: the node addressed, null when the host asks about the type;
// source: the node that posted it, may be null). The answer is an integer or
// a truth value as the code's role says (TEventResult).
using TEventHandler = int (*)(TTreeNode* self, TTreeNode* source, std::uint8_t code, void* record);

// A library's handler of one code.
struct TEventBinding {
  std::uint8_t Code;
  TEventHandler Handler;
};

// What HandleEvent makes of a handler's answer, by code.
enum class TEventResult : std::uint8_t {
  Frame,    // answered by the frame itself (evBeginDrag: 1 for a null node, else 0)
  Integer,  // the handler's integer, unchanged
  Truth,    // 1 when the low byte of the handler's answer is non-zero, else 0
  Zero,     // the handler runs; the answer is 0
};

// The role of each code 0 to 25.
TEventResult EventResultOf(std::uint8_t code);

// ---- Variables ------------------------------------------------------------------

// How a name asked of GetData or SetData is compared with a variable row.
enum class TNameMatch : std::uint8_t {
  Exact,    // literally, with case: "$$" names and field names
  Caption,  // with TranslateText(row name): a data-sheet caption in the current language
  Custom,   // by the row's Matches function
};

struct TVariableRow;

// What a variable's getter or setter is called with.
struct TVariableCall {
  TTreeNode* Node;            // may be null for GetData (questions about the type)
  TTreeNodeDeviceData* Data;  // the node's record; null when it has none
  const std::string& Name;    // the name as asked
  const TVariableRow& Row;
};

using TVariableGetter = std::string (*)(const TVariableCall& call);
using TVariableSetter = bool (*)(const TVariableCall& call, const std::string& value);
using TNameMatcher = bool (*)(const std::string& name);

// One variable of a library: how its name is recognised and how it is read
// and written. A row without a getter is not answered by GetData, one without
// a setter not taken by SetData; such a name goes on to the next rows.
struct TVariableRow {
  TNameMatch Match = TNameMatch::Exact;
  // The "$$" name, the field name or the English caption.
  const char* Name = "";
  TVariableGetter Get = nullptr;
  TVariableSetter Set = nullptr;
  // The data-table field of FieldValue, FieldValueDefault and WriteField.
  const char* Field = nullptr;
  // The constant answer of AnswerText and AnswerTranslated, the default of
  // FieldValueDefault.
  const char* Text = nullptr;
  TNameMatcher Matches = nullptr;
};

// Changes a node's physical identifier ("$$PhysicalId" and the identifier
// caption); true when it was changed.
using TChangePhysicalId = bool (*)(TTreeNode* node, const std::string& newId);

// Everything that differs from one library to the next.
struct TPluginParameters {
  // The model word W of the load banner and of the traces of unknown names.
  const char* ModelWord = "";
  // Fields of the node's data-table row that the lazy load reads (and that
  // "$$Subnet" and "$$Node" write); null or "" for none (read as 0).
  const char* SubnetField = nullptr;
  const char* NodeField = nullptr;
  const char* AddressField = nullptr;
  // The English caption of the data sheet's identifier row ("S/N or Id
  // code"); null when the sheet has none.
  const char* IdentifierCaption = nullptr;
  // Renames a device; null: the library takes no "$$PhysicalId".
  TChangePhysicalId ChangePhysicalId = nullptr;
  // The library's handlers; a code without one answers 0.
  std::span<const TEventBinding> Handlers;
  // The library's variables in the order GetData tests them: its "$$" names
  // in the order of kMetaVariableNames, then its captions, then the field
  // names it answers by their own name. SetData tests them after its own
  // names.
  std::span<const TVariableRow> Variables;
};

// Defined once by every library: its parameters. Called when the library is
// loaded, before any other code of it runs, so it keeps them in a local
// static or in constant data.
const TPluginParameters& PluginParameters();

// ---- The interface object ------------------------------------------------------------

class TPluginFrame final : public TDeviceInterface {
 public:
  explicit TPluginFrame(const TPluginParameters& parameters);

  // Dispatch: a code taken as a signed byte outside 0..25 answers 0 and
  // calls nothing; evBeginDrag answers 1 for a null `node`, else 0; every
  // other code calls the library's handler, if any, and converts its answer
  // as EventResultOf says; a code without a handler answers 0.
  int HandleEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) override;
  // The lazy address load, then the library's variables in order; an
  // unknown name answers "" and writes W + "Errore: GetData: variabile
  // '<name>' sconosciuta" to the debug output.
  std::string GetData(TTreeNode* node, const std::string& name) override;
  // The frame's names first ("$$PhysicalId" or the identifier caption,
  // "$$Description" or "Description", "$$Subnet" or "LON Subnet", "$$Node" or
  // "LON Node"), then the library's setters in order. An unknown name answers
  // false and writes W + "Errore: SetData: variabile '<name>' sconosciuta.
  // Valore '<value>'" to the debug output. A true answer changes the node's
  // state by nscModified. A null node answers false.
  bool SetData(TTreeNode* node, const std::string& name, const std::string& value) override;

  const TPluginParameters& Parameters() const { return parameters_; }

 private:
  int Dispatch(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
  std::string Read(TTreeNode* node, const std::string& name);
  bool Write(TTreeNode* node, const std::string& name, const std::string& value);
  void LoadAddresses(TTreeNode* node, TTreeNodeDeviceData* data);
  bool RowMatches(const TVariableRow& row, const std::string& name) const;
  void Trace(const std::string& text) const;

  // The rows of getters or of setters indexed: the first exact row of each
  // name, and the rows matched otherwise, in order.
  struct TVariableIndex {
    std::unordered_map<std::string_view, std::size_t> Exact;
    std::vector<std::size_t> Others;
  };
  void IndexVariables();
  // The first row of the index that matches `name`, as a walk of the rows in
  // order finds it; null when none does.
  const TVariableRow* FindVariable(const TVariableIndex& index, const std::string& name) const;

  const TPluginParameters& parameters_;
  TEventHandler handlers_[kEventCodeCount] = {};
  TVariableIndex getters_, setters_;
};

// The library's export: its one interface object, the same on every call.
extern "C" __attribute__((visibility("default"))) TDeviceInterface* _GetDeviceInterface();

// The library's one interface object; null when it could not be made.
TPluginFrame* PluginInterface();
// The host's service object (the interface object's `Main`); null while the
// library is not attached. Library code never calls the host through a null
// pointer: the host sets it before its first call and clears it after its last.
TMainInterface* MainInterface();

// ---- Helpers for the libraries ---------------------------------------------------

// The text in the current language, through the host's Translate; the text
// itself while no host is attached.
std::string TranslateText(const std::string& english);
// The node's record (its data pointer); null for a null node.
TTreeNodeDeviceData* NodeData(TTreeNode* node);
// A decimal integer; 0 for an empty text or one that is not a number.
int DecimalOrZero(const std::string& text);

// Getters for variable rows.
std::string AnswerPhysicalId(const TVariableCall& call);   // the record's PhysicalId
std::string AnswerState(const TVariableCall& call);        // the record's State
std::string AnswerClassId(const TVariableCall& call);      // the record's ProgramId
std::string AnswerDescription(const TVariableCall& call);  // the node's text
std::string AnswerSubnet(const TVariableCall& call);       // the record's Subnet, decimal
std::string AnswerNode(const TVariableCall& call);         // the record's Node, decimal
std::string AnswerAddress(const TVariableCall& call);      // the record's Address, decimal
std::string AnswerText(const TVariableCall& call);         // the row's Text
std::string AnswerTranslated(const TVariableCall& call);   // the row's Text, translated
std::string FieldValue(
    const TVariableCall& call);  // the row's Field of the node's row ("" without host or node)
std::string FieldValueDefault(const TVariableCall& call);  // the same; the row's Text when missing or empty
// Setter: writes the value into the row's Field of the node's row; the
// host's answer.
bool WriteField(const TVariableCall& call, const std::string& value);
