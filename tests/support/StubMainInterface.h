// A TMainInterface whose every operation answers nothing: tests derive from
// it and override only what the unit under test calls.
#pragma once

#include <cstdint>
#include <string>

#include "plugin-interface/MainInterface.h"

// Gives a unit under test a main interface object that does no work. Bodies return null, false,
// zero, an empty string or a zero pair, or do nothing, and no method calls another or reads its
// arguments. The class has no fields, so a setter leaves the matching getter unchanged and calls
// may come in any order. Reference and pointer outputs keep what the caller put in them. Each
// method is marked override, so a signature changed in TMainInterface stops compilation here
// instead of silently creating a separate function.
class TStubMain : public TMainInterface {
 public:
  // Virtual, so deleting a test's derived stub through a TStubMain pointer also runs the derived
  // destructor.
  virtual ~TStubMain() = default;
  TTreeNode* AddNode(TTreeNode* parent) override { return nullptr; }
  bool DeleteNode(TTreeNode* node) override { return false; }
  int NoOperation() override { return 0; }
  TTreeNode* GetParent(TTreeNode* node) override { return nullptr; }
  // Null ends a walk over children before its first step. A test that overrides only this method
  // presents a parent with one child, because GetNextSibling still answers null.
  TTreeNode* GetFirstChild(TTreeNode* node) override { return nullptr; }
  TTreeNode* GetNextSibling(TTreeNode* node) override { return nullptr; }
  TTreeNode* GetRootNode() override { return nullptr; }
  std::string GetNodeState(TTreeNode* node) override { return {}; }
  std::string GetData(TTreeNode* node, const std::string& name) override { return {}; }
  // False reports that nothing was stored, and GetData still gives an empty string afterwards. A
  // test that needs a value to survive the round trip overrides both.
  bool SetData(TTreeNode* node, const std::string& name, const std::string& value) override { return false; }
  void SetNodeState(TTreeNode* node, std::uint8_t changeCode) override {}
  TTreeNode* FindNodeByClass(TTreeNode* start, int maxLevelDistance, const std::string& classId) override {
    return nullptr;
  }
  TTreeNode* FindNodeByClassList(TTreeNode* start, int maxLevelDistance,
                                 const std::string& classList) override {
    return nullptr;
  }
  // Null ends a find-next loop. With only FindNodeByClassList overridden, such a loop sees that
  // one node and then stops.
  TTreeNode* FindNextNodeByClassList(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                     const std::string& classList) override {
    return nullptr;
  }
  TTreeNode* FindNodeByAddress(TTreeNode* start, int maxLevelDistance, int address) override {
    return nullptr;
  }
  TTreeNode* FindNodeByPhysicalId(TTreeNode* start, int maxLevelDistance,
                                  const std::string& physicalId) override {
    return nullptr;
  }
  TTreeNode* FindNextNodeByAddress(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                   int address) override {
    return nullptr;
  }
  TTreeNode* FindAncestorByClass(TTreeNode* node, const std::string& classId) override { return nullptr; }
  // The result is a null pointer, not an empty list, so a unit that uses the list without a null
  // check needs an override here.
  TStringList* ListNodeParameters(TTreeNode* start, const std::string& classList, const std::string& name,
                                  bool keep) override {
    return nullptr;
  }
  TStringList* GetAcceptedDeviceTypes(TTreeNode* parent) override { return nullptr; }
  bool IsAncestor(TTreeNode* ancestor, TTreeNode* node) override { return false; }
  int GetNodeOrdinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start) override { return 0; }
  int GetNodeOrdinalInClassList(TTreeNode* node, int maxLevelDistance, const std::string& classList,
                                TTreeNode* start) override {
    return 0;
  }
  int GetSiblingIndex(TTreeNode* node) override { return 0; }
  // False comes back with subnet and nodeNumber unassigned. A caller that ignores the result reads
  // whatever its own variables held before the call.
  bool NewSubnetNodePair(TTreeNode* node, int& subnet, int& nodeNumber) override { return false; }
  int CountChildrenOfClass(TTreeNode* node, const std::string& classId) override { return 0; }
  int CountNodesInLevelRange(TTreeNode* node, const std::string& classList, int fromLevel,
                             int toLevel) override {
    return 0;
  }
  // Both halves are 0, the same value EmptyPair gives below. A unit comparing the two therefore
  // sees an empty range for any node.
  TIntPair GetSubtreeAddressRange(TTreeNode* node) override { return {0, 0}; }
  TIntPair GetClassAddressRange(TTreeNode* node, const std::string& classText) override { return {0, 0}; }
  std::string NewVirtualId(int unused) override { return {}; }
  bool ComputeAddesses(bool alwaysNotify) override { return false; }
  TIntPair EmptyPair() override { return {0, 0}; }
  // The record is neither read nor freed, so whoever made it still has it after the call.
  int PostEventExtended(TTreeNode* source, std::uint8_t code, void* record, TTreeNode* target,
                        int reserved) override {
    return 0;
  }
  // Does not pass through PostEventExtended. A test that records events by overriding only one of
  // the two misses those posted through the other.
  int PostEvent(TTreeNode* source, std::uint8_t code, void* record) override { return 0; }
  TDragAndDropState* GetDragAndDropState() override { return nullptr; }
  int GetImageIndex(const std::string& key) override { return 0; }
  int GetStateImageIndex(const std::string& state) override { return 0; }
  TDeviceData* GetDeviceData(TTreeNode* node) override { return nullptr; }
  void UserInterfaceCommand(std::uint8_t kind, const std::string& argument) override {}
  void ShowSynchronizing(TTreeNode* node) override {}
  std::uint8_t GetLoginMode() override { return 0; }
  TImageList* GetTreeImages() override { return nullptr; }
  TImageList* GetTreeStateImages() override { return nullptr; }
  std::string GetNodePath(TTreeNode* node) override { return {}; }
  bool IsCustomizing() override { return false; }
  int GetPlantCode() override { return 0; }
  std::string GetPlantName() override { return {}; }
  std::string GetPlantKind() override { return {}; }
  // The code and name are dropped: after SetCurrentPlant(5, "A"), GetPlantCode still answers 0 and
  // GetPlantName an empty string.
  void SetCurrentPlant(int code, const std::string& name) override {}
  std::string GetDatabaseName() override { return {}; }
  std::string GetSessionName() override { return {}; }
  std::string GetDataTableName(const std::string& programId) override { return {}; }
  std::string FormatParameterValue(TTreeNode* node, const std::string& name, const std::string& typeText,
                                   int maxLength, const std::string& hideText) override {
    return {};
  }
  std::string ReadIniString(const std::string& key) override { return {}; }
  // The given default is ignored too: asking with "10" as defaultValue yields an empty string, not
  // "10". A unit that turns the setting into a number needs an override returning defaultValue.
  std::string ReadIniStringDefault(const std::string& key, const std::string& defaultValue) override {
    return {};
  }
  void WriteIniString(const std::string& key, const std::string& value) override {}
  std::string GetUserNameFont() override { return {}; }
  int GetUserNameCharset() override { return 0; }
  // The text is not passed through: "abc" becomes an empty string, here and in
  // ConvertFromDeviceCodePage. Tests that look at converted text override these with at least an
  // identity.
  std::string ConvertToDeviceCodePage(const std::string& text) override { return {}; }
  std::string ConvertFromDeviceCodePage(const std::string& text) override { return {}; }
  bool LocateRecord(TTreeNode* node, TDataSet* dataset) override { return false; }
  bool OpenRecordTable(TTreeNode* node, TTable* table) override { return false; }
  // The table pointer is left as the caller set it, not cleared to null, so only the false result
  // tells that no table was opened. OpenQuery treats its query the same way.
  bool OpenTable(int unused, const std::string& tableName, TTable*& table) override { return false; }
  bool OpenQuery(int unused, const std::string& sql, TQuery*& query) override { return false; }
  bool ExecSQL(int unused, const std::string& sql) override { return false; }
  // The pointer is neither deleted nor set to null. A test whose OpenTable override hands out a
  // table must also release it, for instance by overriding this method.
  void CloseTable(TTable*& table) override {}
  void CloseQuery(TQuery*& query) override {}
  bool AccessRecord(TTreeNode* node, TTable*& table) override { return false; }
  std::string GetRecord(TTreeNode* node, const std::string& field) override { return {}; }
  // As with ReadIniStringDefault, the result is empty even when defaultValue is not.
  std::string GetRecordDefault(TTreeNode* node, const std::string& field,
                               const std::string& defaultValue) override {
    return {};
  }
  bool SetRecord(TTreeNode* node, const std::string& field, const std::string& value) override {
    return false;
  }
  std::string ReadDataTableName(const std::string& programId) override { return {}; }
  std::string MakePair(int a, int b) override { return {}; }
  // a and b keep their earlier values: a caller that set them to 3 and 4 still has 3 and 4,
  // whatever the text says.
  void SplitPair(const std::string& text, int& a, int& b, const std::string& separator) override {}
  std::string ExtractBefore(const std::string& text, const std::string& separator) override { return {}; }
  std::string ExtractAfter(const std::string& text, const std::string& separator) override { return {}; }
  // No comparison is made, so even 5 within 1 to 10 is reported as outside. A unit that validates
  // input through this method takes its rejecting path unless a test overrides it.
  bool InRange(int value, int low, int high) override { return false; }
  bool RangesOverlap(int first1, int last1, int first2, int last2) override { return false; }
  std::string JoinRecordFields(TTreeNode* node, const std::string& skipValue, const std::string& fieldName1,
                               const std::string& fieldName2, const std::string& fieldName3,
                               const std::string& fieldName4) override {
    return {};
  }
  std::string DecodeEscapes(const std::string& text) override { return {}; }
  std::string FitToWidth(const std::string& text, int width) override { return {}; }
  std::string GetFixedField(const std::string& text, int index, int width) override { return {}; }
  std::string SetFixedField(const std::string& text, const std::string& value, int index, int count,
                            int width) override {
    return {};
  }
  void SendExplicitMessage(const std::string& neuronId, int code, const std::string& hexData) override {}
  void ResetRequestStates() override {}
  void SendConnectionMessage(const std::string& hexMessage) override {}
  void SendWordMessage(const std::string& address, int value) override {}
  // Returns at once, so a unit that pauses between steps runs without waiting.
  void Delay(int ticks) override {}
  void SendDescriptionPreset(const std::string& address, const std::string& description) override {}
  void SendDescriptionRequest(const std::string& address) override {}
  void SendConfigurationRequest(const std::string& address) override {}
  bool SetNodeAddress(const std::string& neuronId, const std::string& domainId, int domainLength,
                      int addressByte, int& subnet, int& node) override {
    return false;
  }
  // On this false result subnet, node and programId all stay as the caller passed them.
  bool ReadNodeIdentity(const std::string& neuronId, int& subnet, int& node,
                        std::string& programId) override {
    return false;
  }
  // Answers false immediately; pauseMs causes no wait.
  bool SendMessageAndWait(const std::string& hexMessage, int pauseMs) override { return false; }
  bool SendMessageNoWait(const std::string& hexMessage) override { return false; }
  bool DeleteDatabaseList(const std::string& address, int listKind) override { return false; }
  bool DeleteDatabaseListQuick(const std::string& address, int listKind) override { return false; }
  bool WriteRecord(const std::string& address, int table, int selector, const std::string& data) override {
    return false;
  }
  bool WriteRawRecord(const std::string& address, int table, const std::string& data) override {
    return false;
  }
  bool DeleteDatabaseListA(const std::string& address, int listKind) override { return false; }
  bool WriteRecordDefault(const std::string& address, int table, const std::string& data) override {
    return false;
  }
  bool WriteTextRecord(const std::string& address, int unused, const std::string& text, int key,
                       int selector) override {
    return false;
  }
  bool DeleteDatabaseListB(const std::string& address, int listKind) override { return false; }
  bool DeleteUserRecord(const std::string& address, const std::string& key) override { return false; }
  bool WriteUserRecord(const std::string& address, int key, const std::string& text, int selector,
                       const std::string& name) override {
    return false;
  }
  bool ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                         const std::string& oldKey, int selector, const std::string& name) override {
    return false;
  }
  // Nothing is written through record. The untyped pointer carries no size, so an override that
  // fills it must use the same record layout as the caller.
  bool ReadTableRecord(const std::string& address, int table, void* record) override { return false; }
  // False ends a loop that reads on while records arrive. Overriding ReadTableRecord alone thus
  // supplies a single record to such a loop.
  bool ReadTableRecordNext(const std::string& address, int table, void* record) override { return false; }
  bool ReadUserRecord(const std::string& address, void* record) override { return false; }
  bool ReadUserRecordNext(const std::string& address, void* record) override { return false; }
  bool ReadMemoryBackup(const std::string& address, std::string& reply) override { return false; }
  bool ReadMemoryDataAck(const std::string& address, std::string& reply) override { return false; }
  bool IsConnected() override { return false; }
  // The position is not advanced, here or in the other packet readers. A loop that runs until
  // position passes the end of the packet would not finish, so a test of such a parser needs
  // overrides that move it.
  int ReadPacketByte(const std::string& packet, int& position) override { return 0; }
  int ReadPacketWord(const std::string& packet, int& position) override { return 0; }
  int ReadPacketSignedWord(const std::string& packet, int& position) override { return 0; }
  std::string BytesToHex(const int* fourValues) override { return {}; }
  std::string TextToHex(const std::string& text, int count) override { return {}; }
  std::string ReadPacketText(const std::string& packet, int& position, int count) override { return {}; }
  // The caller's array is not filled, so its elements hold what they held before the call.
  void ReadPacketBytes(const std::string& packet, int& position, int* fourValues) override {}
  void SendRecordPreset(const std::string& address, int table, int selector, int count, int length) override {
  }
  void SendMemoryData(const std::string& address, int count, const std::string& data) override {}
  void SendMemoryCrc(const std::string& address, int checksum) override {}
  // The checksum is 0 whatever the data, so two different blocks compare as equal.
  int CalcChecksum(const std::string& data) override { return 0; }
  void StartTimeout(int milliseconds) override {}
  void StopTimeout() override {}
  // Stays false even after StartTimeout, which starts no clock. A unit that waits in a loop for
  // either a reply or the timeout needs one of them overridden, or the loop does not end.
  bool TimedOut() override { return false; }
  int GetFontLineLength(std::uint8_t fontCode) override { return 0; }
  int GetFontLineCount(std::uint8_t fontCode) override { return 0; }
  // Gives an empty string rather than the English text, so messages built from it lose their
  // wording. A test that checks them can override this to return englishText.
  std::string Translate(const char* englishText) override { return {}; }
  void TraceEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) override {}
};
