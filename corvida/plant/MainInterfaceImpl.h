// The host's TMainInterface: the one service object through which every
// plug-in reaches the main program, and through which the main program uses
// the same services. Each operation forwards to the unit that owns its
// subject: the tree queries, node states, event delivery, address
// allocation, table services, settings, text and code-page helpers, the
// shell's state, and the bus-request engine. The bus-request engine comes
// with the bus subsystem: until it is set, every bus request sends nothing
// and answers its failure value (false, an empty reply), IsConnected answers
// false, TimedOut true (so that no wait on the time-out can last) and Delay
// still waits, pumping events. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/AddressAllocation.h"
#include "corvida/plant/EventDelivery.h"
#include "corvida/plant/PresetAcknowledgers.h"
#include "corvida/plant/TableServices.h"
#include "corvida/plant/TreeQueries.h"
#include "plugin-interface/MainInterface.h"

class TDatabase;
class TDeviceRegistry;
class TShellState;

// The programming engine and the connection form as the bus requests of
// TMainInterface use them. The host converts texts to the device code page
// before it calls, routes replies to the engine around the waiting calls
// (SetRouteRepliesToEngine) and does the fixed pauses after them; the engine
// checks every value it puts into a bus message and refuses, sending
// nothing, what does not fit.
class TBusRequestEngine {
 public:
  virtual ~TBusRequestEngine() = default;

  // While on, every incoming bus message goes to the engine's reply parser.
  virtual void SetRouteRepliesToEngine(bool on) = 0;
  // While on, the records written hold codes: traces show their bytes masked.
  virtual void SetCodeRecordWrites(bool) {}
  // Whether the program is connected to a plant's bus.
  virtual bool IsConnected() = 0;

  // Requests that do not wait for a reply.
  virtual void SendExplicitMessage(const std::string& neuronId, int code, const std::string& hexData) = 0;
  virtual void ResetRequestStates() = 0;
  virtual void SendConnectionMessage(const std::string& hexMessage) = 0;
  virtual void SendWordMessage(const std::string& address, int value) = 0;
  // Waits ticks x 10 ms on the connection form's time-out, pumping events.
  virtual void Delay(int ticks) = 0;
  // Message 0x81 with the description, already in the device code page, then 160 ms.
  virtual void SendDescriptionPreset(const std::string& address, const std::string& deviceDescription) = 0;
  virtual void SendDescriptionRequest(const std::string& address) = 0;
  virtual void SendConfigurationRequest(const std::string& address) = 0;
  virtual void SendRecordPreset(const std::string& address, int table, int selector, int count,
                                int length) = 0;
  virtual void SendMemoryData(const std::string& address, int count, const std::string& data) = 0;
  virtual void SendMemoryCrc(const std::string& address, int checksum) = 0;

  // Network-management exchanges; true when every reply came.
  [[nodiscard]] virtual bool SetNodeAddress(const std::string& neuronId, const std::string& domainId, int domainLength,
                              int addressByte, int& subnet, int& node) = 0;
  [[nodiscard]] virtual bool ReadNodeIdentity(const std::string& neuronId, int& subnet, int& node,
                                std::string& programId) = 0;

  // Requests that wait for the device (true when it acknowledged).
  // Waits up to "DeviceProgramTimeout" seconds for the acknowledgement of
  // the preset, which counts only from `from` (PresetAcknowledgers).
  [[nodiscard]] virtual bool SendMessageAndWait(const std::string& hexMessage, const TPresetAcknowledgers& from) = 0;
  // Sends without waiting for an answer; the acknowledgement `from` may
  // still send is taken when it comes and completes no other wait.
  [[nodiscard]] virtual bool SendMessageNoWait(const std::string& hexMessage, const TPresetAcknowledgers& from) = 0;
  // Message 0xA3 for list `listKind`, waiting up to `timeoutMs`.
  [[nodiscard]] virtual bool DeleteDatabaseList(const std::string& address, int listKind, int timeoutMs) = 0;
  [[nodiscard]] virtual bool WriteRecord(const std::string& address, int table, int selector, const std::string& data) = 0;
  [[nodiscard]] virtual bool WriteRawRecord(const std::string& address, int table, const std::string& data) = 0;
  [[nodiscard]] virtual bool WriteTextRecord(const std::string& address, const std::string& text, int key,
                               int selector) = 0;
  [[nodiscard]] virtual bool DeleteUserRecord(const std::string& address, const std::string& key) = 0;
  // `deviceName` is already in the device code page.
  [[nodiscard]] virtual bool WriteUserRecord(const std::string& address, int key, const std::string& text, int selector,
                               const std::string& deviceName) = 0;
  [[nodiscard]] virtual bool ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                                 const std::string& oldKey, int selector, const std::string& deviceName) = 0;
  // The first (`next` false) or the next record of a device table, or of the
  // user table, into the engine's record-read result `record`.
  [[nodiscard]] virtual bool ReadTableRecord(const std::string& address, int table, void* record, bool next) = 0;
  [[nodiscard]] virtual bool ReadUserRecord(const std::string& address, void* record, bool next) = 0;
  // Messages 0x92 and 0x95; the reply text in `reply`.
  [[nodiscard]] virtual bool ReadMemoryBackup(const std::string& address, std::string& reply) = 0;
  [[nodiscard]] virtual bool ReadMemoryDataAck(const std::string& address, std::string& reply) = 0;

  // The connection form's time-out timer.
  virtual void StartTimeout(int milliseconds) = 0;
  virtual void StopTimeout() = 0;
  virtual bool TimedOut() = 0;
};

class TMainInterfaceImpl final : public TMainInterface {
 public:
  // `shell`, `registry` and `database` (the main data module's database)
  // outlive the object. The registry may be loaded later, with this object
  // as its Main.
  TMainInterfaceImpl(TShellState& shell, TDeviceRegistry& registry, TDatabase& database);
  ~TMainInterfaceImpl();
  TMainInterfaceImpl(const TMainInterfaceImpl&) = delete;
  TMainInterfaceImpl& operator=(const TMainInterfaceImpl&) = delete;

  // The bus-request engine; null (the default) until the bus subsystem sets it.
  void SetBusEngine(TBusRequestEngine* engine) { bus_ = engine; }
  TBusRequestEngine* BusEngine() const { return bus_; }

  // The units behind the operations, for the main program's own callers.
  TTreeQueries& Queries() { return queries_; }
  TEventDelivery& Events() { return events_; }
  TTableServices& TableServices() { return tables_; }
  TAddressAllocation& Addresses() { return addresses_; }
  TShellState& Shell() { return shell_; }
  TDeviceRegistry& Registry() { return registry_; }

  // Stores the plant kind in the main window (the start dialog's choice).
  void SetPlantKind(const std::string& kind);
  // True when the plant kind is "Vyr", or when the plant editor exists and a
  // subplant restriction is set in it.
  bool IsVyrBusConnection();

  // ---- TMainInterface ----------------------------------------------------------
  TTreeNode* AddNode(TTreeNode* parent) override;
  bool DeleteNode(TTreeNode* node) override;
  int NoOperation() override;
  TTreeNode* GetParent(TTreeNode* node) override;
  TTreeNode* GetFirstChild(TTreeNode* node) override;
  TTreeNode* GetNextSibling(TTreeNode* node) override;
  TTreeNode* GetRootNode() override;
  std::string GetNodeState(TTreeNode* node) override;
  std::string GetData(TTreeNode* node, const std::string& name) override;
  bool SetData(TTreeNode* node, const std::string& name, const std::string& value) override;
  void SetNodeState(TTreeNode* node, std::uint8_t changeCode) override;
  TTreeNode* FindNodeByClass(TTreeNode* start, int maxLevelDistance, const std::string& classId) override;
  TTreeNode* FindNodeByClassList(TTreeNode* start, int maxLevelDistance,
                                 const std::string& classList) override;
  TTreeNode* FindNextNodeByClassList(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                     const std::string& classList) override;
  TTreeNode* FindNodeByAddress(TTreeNode* start, int maxLevelDistance, int address) override;
  TTreeNode* FindNodeByPhysicalId(TTreeNode* start, int maxLevelDistance,
                                  const std::string& physicalId) override;
  TTreeNode* FindNextNodeByAddress(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                   int address) override;
  TTreeNode* FindAncestorByClass(TTreeNode* node, const std::string& classId) override;
  TStringList* ListNodeParameters(TTreeNode* start, const std::string& classList, const std::string& name,
                                  bool keep) override;
  TStringList* GetAcceptedDeviceTypes(TTreeNode* parent) override;
  bool IsAncestor(TTreeNode* ancestor, TTreeNode* node) override;
  int GetNodeOrdinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start) override;
  int GetNodeOrdinalInClassList(TTreeNode* node, int maxLevelDistance, const std::string& classList,
                                TTreeNode* start) override;
  int GetSiblingIndex(TTreeNode* node) override;
  bool NewSubnetNodePair(TTreeNode* node, int& subnet, int& nodeNumber) override;
  int CountChildrenOfClass(TTreeNode* node, const std::string& classId) override;
  int CountNodesInLevelRange(TTreeNode* node, const std::string& classList, int fromLevel,
                             int toLevel) override;
  TIntPair GetSubtreeAddressRange(TTreeNode* node) override;
  TIntPair GetClassAddressRange(TTreeNode* node, const std::string& classText) override;
  std::string NewVirtualId(int unused) override;
  bool ComputeAddesses(bool alwaysNotify) override;
  TIntPair EmptyPair() override;
  int PostEventExtended(TTreeNode* source, std::uint8_t code, void* record, TTreeNode* target,
                        int reserved) override;
  int PostEvent(TTreeNode* source, std::uint8_t code, void* record) override;
  TDragAndDropState* GetDragAndDropState() override;
  int GetImageIndex(const std::string& key) override;
  int GetStateImageIndex(const std::string& state) override;
  TDeviceData* GetDeviceData(TTreeNode* node) override;
  void UserInterfaceCommand(std::uint8_t kind, const std::string& argument) override;
  void ShowSynchronizing(TTreeNode* node) override;
  std::uint8_t GetLoginMode() override;
  TImageList* GetTreeImages() override;
  TImageList* GetTreeStateImages() override;
  std::string GetNodePath(TTreeNode* node) override;
  bool IsCustomizing() override;
  int GetPlantCode() override;
  std::string GetPlantName() override;
  std::string GetPlantKind() override;
  void SetCurrentPlant(int code, const std::string& name) override;
  std::string GetDatabaseName() override;
  std::string GetSessionName() override;
  std::string GetDataTableName(const std::string& programId) override;
  std::string FormatParameterValue(TTreeNode* node, const std::string& name, const std::string& typeText,
                                   int maxLength, const std::string& hideText) override;
  std::string ReadIniString(const std::string& key) override;
  std::string ReadIniStringDefault(const std::string& key, const std::string& defaultValue) override;
  void WriteIniString(const std::string& key, const std::string& value) override;
  std::string GetUserNameFont() override;
  int GetUserNameCharset() override;
  std::string ConvertToDeviceCodePage(const std::string& text) override;
  std::string ConvertFromDeviceCodePage(const std::string& text) override;
  bool LocateRecord(TTreeNode* node, TDataSet* dataset) override;
  bool OpenRecordTable(TTreeNode* node, TTable* table) override;
  bool OpenTable(int unused, const std::string& tableName, TTable*& table) override;
  bool OpenQuery(int unused, const std::string& sql, TQuery*& query) override;
  bool ExecSQL(int unused, const std::string& sql) override;
  void CloseTable(TTable*& table) override;
  void CloseQuery(TQuery*& query) override;
  bool AccessRecord(TTreeNode* node, TTable*& table) override;
  std::string GetRecord(TTreeNode* node, const std::string& field) override;
  std::string GetRecordDefault(TTreeNode* node, const std::string& field,
                               const std::string& defaultValue) override;
  bool SetRecord(TTreeNode* node, const std::string& field, const std::string& value) override;
  std::string ReadDataTableName(const std::string& programId) override;
  std::string MakePair(int a, int b) override;
  void SplitPair(const std::string& text, int& a, int& b, const std::string& separator) override;
  std::string ExtractBefore(const std::string& text, const std::string& separator) override;
  std::string ExtractAfter(const std::string& text, const std::string& separator) override;
  bool InRange(int value, int low, int high) override;
  bool RangesOverlap(int first1, int last1, int first2, int last2) override;
  std::string JoinRecordFields(TTreeNode* node, const std::string& skipValue, const std::string& fieldName1,
                               const std::string& fieldName2, const std::string& fieldName3,
                               const std::string& fieldName4) override;
  std::string DecodeEscapes(const std::string& text) override;
  std::string FitToWidth(const std::string& text, int width) override;
  std::string GetFixedField(const std::string& text, int index, int width) override;
  std::string SetFixedField(const std::string& text, const std::string& value, int index, int count,
                            int width) override;
  void SendExplicitMessage(const std::string& neuronId, int code, const std::string& hexData) override;
  void ResetRequestStates() override;
  void SendConnectionMessage(const std::string& hexMessage) override;
  void SendWordMessage(const std::string& address, int value) override;
  void Delay(int ticks) override;
  void SendDescriptionPreset(const std::string& address, const std::string& description) override;
  void SendDescriptionRequest(const std::string& address) override;
  void SendConfigurationRequest(const std::string& address) override;
  [[nodiscard]] bool SetNodeAddress(const std::string& neuronId, const std::string& domainId, int domainLength,
                      int addressByte, int& subnet, int& node) override;
  [[nodiscard]] bool ReadNodeIdentity(const std::string& neuronId, int& subnet, int& node, std::string& programId) override;
  [[nodiscard]] bool SendMessageAndWait(const std::string& hexMessage, int pauseMs) override;
  [[nodiscard]] bool SendMessageNoWait(const std::string& hexMessage) override;
  [[nodiscard]] bool DeleteDatabaseList(const std::string& address, int listKind) override;
  [[nodiscard]] bool DeleteDatabaseListQuick(const std::string& address, int listKind) override;
  [[nodiscard]] bool WriteRecord(const std::string& address, int table, int selector, const std::string& data) override;
  [[nodiscard]] bool WriteRawRecord(const std::string& address, int table, const std::string& data) override;
  [[nodiscard]] bool DeleteDatabaseListA(const std::string& address, int listKind) override;
  [[nodiscard]] bool WriteRecordDefault(const std::string& address, int table, const std::string& data) override;
  [[nodiscard]] bool WriteTextRecord(const std::string& address, int unused, const std::string& text, int key,
                       int selector) override;
  [[nodiscard]] bool DeleteDatabaseListB(const std::string& address, int listKind) override;
  [[nodiscard]] bool DeleteUserRecord(const std::string& address, const std::string& key) override;
  [[nodiscard]] bool WriteUserRecord(const std::string& address, int key, const std::string& text, int selector,
                       const std::string& name) override;
  [[nodiscard]] bool ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                         const std::string& oldKey, int selector, const std::string& name) override;
  [[nodiscard]] bool ReadTableRecord(const std::string& address, int table, void* record) override;
  [[nodiscard]] bool ReadTableRecordNext(const std::string& address, int table, void* record) override;
  [[nodiscard]] bool ReadUserRecord(const std::string& address, void* record) override;
  [[nodiscard]] bool ReadUserRecordNext(const std::string& address, void* record) override;
  [[nodiscard]] bool ReadMemoryBackup(const std::string& address, std::string& reply) override;
  [[nodiscard]] bool ReadMemoryDataAck(const std::string& address, std::string& reply) override;
  bool IsConnected() override;
  int ReadPacketByte(const std::string& packet, int& position) override;
  int ReadPacketWord(const std::string& packet, int& position) override;
  int ReadPacketSignedWord(const std::string& packet, int& position) override;
  std::string BytesToHex(const int* fourValues) override;
  std::string TextToHex(const std::string& text, int count) override;
  std::string ReadPacketText(const std::string& packet, int& position, int count) override;
  void ReadPacketBytes(const std::string& packet, int& position, int* fourValues) override;
  void SendRecordPreset(const std::string& address, int table, int selector, int count, int length) override;
  void SendMemoryData(const std::string& address, int count, const std::string& data) override;
  void SendMemoryCrc(const std::string& address, int checksum) override;
  int CalcChecksum(const std::string& data) override;
  void StartTimeout(int milliseconds) override;
  void StopTimeout() override;
  bool TimedOut() override;
  int GetFontLineLength(std::uint8_t fontCode) override;
  int GetFontLineCount(std::uint8_t fontCode) override;
  std::string Translate(const char* englishText) override;
  void TraceEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) override;
  void SetCodeRecordWrites(bool on) override;
  // BusRefusals.cpp: the identifier length of the type's kind in
  // TipiDispositivo, and the refusal on the status line, kept for the
  // operation's closing box.
  bool IdentifierFitsType(const std::string& physicalId, const std::string& programId) override;
  void ReportRefusal(const std::string& text) override;
  void ReportMismatch(const std::string& text) override;

 private:
  // The current plant and the registered data tables, for the table services.
  class RecordHost : public TRecordServicesHost {
   public:
    RecordHost(TShellState& shell, TDeviceRegistry& registry) : shell_(shell), registry_(registry) {}
    int GetPlantCode() const override;
    std::vector<TRegisteredDataTable> GetRegisteredDataTables() const override;
    std::string DataTableName(const std::string& programId) const override;

   private:
    TShellState& shell_;
    TDeviceRegistry& registry_;
  };

  // Runs a waiting bus request with replies routed to the engine; false
  // without an engine.
  template <class Request>
  bool RoutedRequest(Request request);
  void TouchVirtualId(TTreeNode* node);

  TShellState& shell_;
  TDeviceRegistry& registry_;
  RecordHost recordHost_;
  TTableServices tables_;
  TEventDelivery events_;
  TTreeQueries queries_;
  TAddressAllocation addresses_;
  TBusRequestEngine* bus_ = nullptr;
};

// The one host object of the run, which the loader writes into every
// plug-in; null until the program makes it.
extern TMainInterfaceImpl* HostInterface;

// SetPlantKind and IsVyrBusConnection of HostInterface (nothing and false
// while there is none).
void SetPlantKind(const std::string& kind);
bool IsVyrBusConnection();
