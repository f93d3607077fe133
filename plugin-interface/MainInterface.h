// TMainInterface: the one service object through which every plug-in
// library reaches the main program (the plant tree, node parameters and
// states, events, addresses, settings, code pages, tables, bus requests,
// translation). The main program calls the same operations on the same
// object. Plug-ins call an operation by its place in the table, so the order
// below is part of the plug-in contract and never changes: operations added
// later go after the last one.
#pragma once

#include <cstdint>
#include <string>

class TTreeNode;
class TStringList;
class TDataSet;
class TTable;
class TQuery;
class TDeviceData;
class TImageList;
struct TDragAndDropState;

// Two 32-bit integers returned by value (address ranges).
struct TIntPair {
  std::int32_t First;
  std::int32_t Second;
};

// Login modes chosen at start-up (GetLoginMode).
enum TLoginMode : std::uint8_t {
  lmDesign = 1,
  lmMaintenance = 2,
  lmDebug = 3,
};

// Kinds of UserInterfaceCommand.
enum TUserInterfaceCommand : std::uint8_t {
  uicSetCaption = 0,        // main window's caption := "Ostrel - Corvida/IP - " + argument
  uicSetStatusText = 1,     // status text := argument
  uicAppendStatusText = 2,  // argument appended to the status text
  uicSetPlantModified = 3,  // plant-modified flag := (argument == "TRUE")
  uicSetCursor = 4,         // "HG": hourglass cursor; anything else: the default cursor
  uicEndCustomizing = 5,    // "OK": end the data-sheet edit as Ok does, unsaved; "CAN": as Cancel does
};

// The number of operations of the table below.
inline constexpr int kMainInterfaceOperationCount = 135;

class TMainInterface {
 public:
  // ---- Plant tree: navigation and editing ---------------------------------
  // 1. Appends a new node with an empty text as the last child of `parent`
  // (top level when null), sets the plant-modified flag, keeps it as the last
  // added node and returns it.
  virtual TTreeNode* AddNode(TTreeNode* parent) = 0;
  // 2. Broadcasts evNodeRemoved, releases the node's call addresses, frees its
  // record and deletes it with its subtree; true, also for a null node.
  virtual bool DeleteNode(TTreeNode* node) = 0;
  // 3. Returns 0.
  virtual int NoOperation() = 0;
  // 4. The node's parent; null for a null or top-level node.
  virtual TTreeNode* GetParent(TTreeNode* node) = 0;
  // 5. The node's first child; null for a null node or a leaf.
  virtual TTreeNode* GetFirstChild(TTreeNode* node) = 0;
  // 6. The node's next sibling; null for a null node or the last sibling.
  virtual TTreeNode* GetNextSibling(TTreeNode* node) = 0;
  // 7. The plant tree's first node; null when there is no tree or it is empty.
  virtual TTreeNode* GetRootNode() = 0;
  // 8. The state letter of the node's record.
  virtual std::string GetNodeState(TTreeNode* node) = 0;
  // 9. The node's plug-in's GetData; "" for a null node, a node without a
  // device type, or a type without a plug-in.
  virtual std::string GetData(TTreeNode* node, const std::string& name) = 0;
  // 10. The node's plug-in's SetData, and sets the plant-modified flag; false
  // for a null node, a node without a device type or a type without a plug-in.
  virtual bool SetData(TTreeNode* node, const std::string& name, const std::string& value) = 0;
  // 11. Moves the node's state letter by `changeCode` (TNodeStateChange),
  // in its record and in its Dispositivi row.
  virtual void SetNodeState(TTreeNode* node, std::uint8_t changeCode) = 0;

  // ---- Plant tree: searches (pre-order from `start`, the first node when null)
  // 12. First node whose class equals `classId`.
  virtual TTreeNode* FindNodeByClass(TTreeNode* start, int maxLevelDistance, const std::string& classId) = 0;
  // 13. First node whose class is in the ";"-separated `classList`.
  virtual TTreeNode* FindNodeByClassList(TTreeNode* start, int maxLevelDistance,
                                         const std::string& classList) = 0;
  // 14. First node met after `after` whose class is in `classList`.
  virtual TTreeNode* FindNextNodeByClassList(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                             const std::string& classList) = 0;
  // 15. First node that holds the call address `address`.
  virtual TTreeNode* FindNodeByAddress(TTreeNode* start, int maxLevelDistance, int address) = 0;
  // 16. First node whose record's PhysicalId equals `physicalId`.
  virtual TTreeNode* FindNodeByPhysicalId(TTreeNode* start, int maxLevelDistance,
                                          const std::string& physicalId) = 0;
  // 17. First node met after `after` that holds the call address `address`.
  virtual TTreeNode* FindNextNodeByAddress(TTreeNode* start, TTreeNode* after, int maxLevelDistance,
                                           int address) = 0;
  // 18. The node itself or its nearest ancestor whose class equals `classId`.
  virtual TTreeNode* FindAncestorByClass(TTreeNode* node, const std::string& classId) = 0;
  // 19. The shared list, cleared unless `keep`, with one entry per typed node
  // of the walk whose class is in `classList`: its value of `name`, and the
  // node as object. Owned by the host; valid until the next call.
  virtual TStringList* ListNodeParameters(TTreeNode* start, const std::string& classList,
                                          const std::string& name, bool keep) = 0;
  // 20. The shared list of the registered types whose plug-in accepts a drop
  // under `parent`: description, with the registry index as object. Owned by
  // the host; valid until the next call.
  virtual TStringList* GetAcceptedDeviceTypes(TTreeNode* parent) = 0;
  // 21. True when `node` is `ancestor` itself or lies below it.
  virtual bool IsAncestor(TTreeNode* ancestor, TTreeNode* node) = 0;
  // 22. The node's 1-based number among the nodes of its class met from `start`.
  virtual int GetNodeOrdinal(TTreeNode* node, int maxLevelDistance, TTreeNode* start) = 0;
  // 23. The node's 1-based number among the nodes whose class is in `classList`.
  virtual int GetNodeOrdinalInClassList(TTreeNode* node, int maxLevelDistance, const std::string& classList,
                                        TTreeNode* start) = 0;
  // 24. 1-based position among its siblings; 0 for a null or top-level node.
  virtual int GetSiblingIndex(TTreeNode* node) = 0;
  // 25. The next free LON subnet/node pair of the plant (`node` is not read).
  virtual bool NewSubnetNodePair(TTreeNode* node, int& subnet, int& nodeNumber) = 0;
  // 26. Direct children whose class equals `classId`; all of them when it is empty.
  virtual int CountChildrenOfClass(TTreeNode* node, const std::string& classId) = 0;
  // 27. Typed nodes of the subtree, `fromLevel` to `toLevel` levels below the
  // node, whose class is in `classList` (any when empty).
  virtual int CountNodesInLevelRange(TTreeNode* node, const std::string& classList, int fromLevel,
                                     int toLevel) = 0;
  // 28. (lowest first address, highest last address - lowest) over the typed
  // nodes of the subtree; (0, 0) when none.
  virtual TIntPair GetSubtreeAddressRange(TTreeNode* node) = 0;
  // 29. (lowest first address, count) over the typed nodes of the subtree
  // whose class occurs in `classText`; (0, 0) when none.
  virtual TIntPair GetClassAddressRange(TTreeNode* node, const std::string& classText) = 0;
  // 30. A new virtual physical identifier of the current plant (the argument is not read).
  virtual std::string NewVirtualId(int unused) = 0;
  // 31. Recomputes every node's call addresses and tells the plug-ins; false
  // when a step failed.
  virtual bool ComputeAddesses(bool alwaysNotify) = 0;
  // 32. Returns a pair; nothing calls it.
  virtual TIntPair EmptyPair() = 0;

  // ---- Events -------------------------------------------------------------
  // 33. Delivers an event to `target`'s plug-in and returns its answer, or
  // without a target to every node of the tree in pre-order until one
  // answers non-zero, returning 0. `reserved` is not read.
  virtual int PostEventExtended(TTreeNode* source, std::uint8_t code, void* record, TTreeNode* target,
                                int reserved) = 0;
  // 34. PostEventExtended(source, code, record, null, 0): a broadcast.
  virtual int PostEvent(TTreeNode* source, std::uint8_t code, void* record) = 0;
  // 35. The address of the plant editor's one drag-and-drop record.
  virtual TDragAndDropState* GetDragAndDropState() = 0;
  // 36. The device image index of a type's program identifier (or state key); -1 when absent.
  virtual int GetImageIndex(const std::string& key) = 0;
  // 37. The state image index of a state letter; -1 when absent.
  virtual int GetStateImageIndex(const std::string& state) = 0;
  // 38. Binds the shared data sheet to `node` and returns it.
  virtual TDeviceData* GetDeviceData(TTreeNode* node) = 0;
  // 39. One user-interface action by kind (TUserInterfaceCommand).
  virtual void UserInterfaceCommand(std::uint8_t kind, const std::string& argument) = 0;
  // 40. Status text "Syncronizing" and the node's text, class and identifier.
  virtual void ShowSynchronizing(TTreeNode* node) = 0;
  // 41. The login mode chosen at start-up (TLoginMode).
  virtual std::uint8_t GetLoginMode() = 0;
  // 42. The plant tree's image list.
  virtual TImageList* GetTreeImages() = 0;
  // 43. The plant tree's state image list.
  virtual TImageList* GetTreeStateImages() = 0;
  // 44. The trimmed texts of the root down to the node, joined with " - "; "" for null.
  virtual std::string GetNodePath(TTreeNode* node) = 0;
  // 45. True while a node's data sheet is open for editing.
  virtual bool IsCustomizing() = 0;

  // ---- Plant, database and settings ---------------------------------------
  // 46. The current plant's code; 0 when no plant is open.
  virtual int GetPlantCode() = 0;
  // 47. The current plant's name.
  virtual std::string GetPlantName() = 0;
  // 48. The plant kind: "Vyr" or "Vusk".
  virtual std::string GetPlantKind() = 0;
  // 49. Makes (code, name) the current plant and shows it in the main window's caption.
  virtual void SetCurrentPlant(int code, const std::string& name) = 0;
  // 50. The main program's database name.
  virtual std::string GetDatabaseName() = 0;
  // 51. The main program's session name.
  virtual std::string GetSessionName() = 0;
  // 52. The data table of the registered type `programId` (any letter case); "" when none.
  virtual std::string GetDataTableName(const std::string& programId) = 0;
  // 53. The display text of one device parameter as the data sheet would show
  // it under `typeText`; "" when it equals a non-empty `hideText`.
  virtual std::string FormatParameterValue(TTreeNode* node, const std::string& name,
                                           const std::string& typeText, int maxLength,
                                           const std::string& hideText) = 0;
  // 54. A key of the settings file; "" when absent.
  virtual std::string ReadIniString(const std::string& key) = 0;
  // 55. A key of the settings file; `defaultValue` when absent or empty.
  virtual std::string ReadIniStringDefault(const std::string& key, const std::string& defaultValue) = 0;
  // 56. Writes a key of the settings file.
  virtual void WriteIniString(const std::string& key, const std::string& value) = 0;
  // 57. The face name of the user-name device font.
  virtual std::string GetUserNameFont() = 0;
  // 58. The font character set of user-name texts (204 for code page 866, else 1).
  virtual int GetUserNameCharset() = 0;
  // 59. A Windows-code-page text in the device code page.
  virtual std::string ConvertToDeviceCodePage(const std::string& text) = 0;
  // 60. A device-code-page text in the Windows code page.
  virtual std::string ConvertFromDeviceCodePage(const std::string& text) = 0;

  // ---- Tables and records ---------------------------------------------------
  // 61. Moves the open `dataset` to the node's row; true when found.
  virtual bool LocateRecord(TTreeNode* node, TDataSet* dataset) = 0;
  // 62. Opens the caller's `table` on the data table of the node's type.
  virtual bool OpenRecordTable(TTreeNode* node, TTable* table) = 0;
  // 63. Makes and opens a table of the main database (the int is not read);
  // on failure shows "Cannot open the table" + the name and answers false.
  virtual bool OpenTable(int unused, const std::string& tableName, TTable*& table) = 0;
  // 64. Makes and opens a query (the int is not read); on failure shows the
  // message, frees the query and answers false.
  virtual bool OpenQuery(int unused, const std::string& sql, TQuery*& query) = 0;
  // 65. Runs one statement on a temporary query (the int is not read).
  virtual bool ExecSQL(int unused, const std::string& sql) = 0;
  // 66. Closes and frees a table opened through this object; clears the reference.
  virtual void CloseTable(TTable*& table) = 0;
  // 67. Closes and frees a query opened through this object; clears the reference.
  virtual void CloseQuery(TQuery*& query) = 0;
  // 68. Opens a table on the node's data table positioned on its row; true
  // when the row was found. The caller closes it with CloseTable.
  virtual bool AccessRecord(TTreeNode* node, TTable*& table) = 0;
  // 69. A field of the node's data-table row as text; "" when there is no row.
  virtual std::string GetRecord(TTreeNode* node, const std::string& field) = 0;
  // 70. As GetRecord, but `defaultValue` when there is no row, no field or an empty field.
  virtual std::string GetRecordDefault(TTreeNode* node, const std::string& field,
                                       const std::string& defaultValue) = 0;
  // 71. Writes a field of the node's data-table row when both exist; true.
  virtual bool SetRecord(TTreeNode* node, const std::string& field, const std::string& value) = 0;
  // 72. The data table of the type `programId`, read from TipiDispositivo; "" when not found.
  virtual std::string ReadDataTableName(const std::string& programId) = 0;

  // ---- Text helpers -----------------------------------------------------------
  // 73. "a:b" in decimal.
  virtual std::string MakePair(int a, int b) = 0;
  // 74. Splits "a:b" at the first ":" into two integers, 0 for a non-number
  // (`separator` is not read).
  virtual void SplitPair(const std::string& text, int& a, int& b, const std::string& separator) = 0;
  // 75. The text before the first `separator`; the whole text when absent.
  virtual std::string ExtractBefore(const std::string& text, const std::string& separator) = 0;
  // 76. The text after the first `separator`; "" when absent.
  virtual std::string ExtractAfter(const std::string& text, const std::string& separator) = 0;
  // 77. low <= value <= high.
  virtual bool InRange(int value, int low, int high) = 0;
  // 78. True when the ranges first1..last1 and first2..last2 overlap.
  virtual bool RangesOverlap(int first1, int last1, int first2, int last2) = 0;
  // 79. The node's non-empty named fields that differ from `skipValue`, joined with ",".
  virtual std::string JoinRecordFields(TTreeNode* node, const std::string& skipValue,
                                       const std::string& fieldName1, const std::string& fieldName2,
                                       const std::string& fieldName3, const std::string& fieldName4) = 0;
  // 80. The text with each backslash escape (two hexadecimal digits, or one
  // character) resolved.
  virtual std::string DecodeEscapes(const std::string& text) = 0;
  // 81. The text left-aligned in exactly `width` characters: padded with blanks or cut.
  virtual std::string FitToWidth(const std::string& text, int width) = 0;
  // 82. Field `index` (0-based) of a text of fixed-width fields, fitted to `width`.
  virtual std::string GetFixedField(const std::string& text, int index, int width) = 0;
  // 83. The text fitted to `count` fields of `width`, with field `index`
  // replaced by `value` fitted to `width`.
  virtual std::string SetFixedField(const std::string& text, const std::string& value, int index, int count,
                                    int width) = 0;

  // ---- Bus requests -----------------------------------------------------------
  // 84. An explicit network-management message to `neuronId`; no wait.
  virtual void SendExplicitMessage(const std::string& neuronId, int code, const std::string& hexData) = 0;
  // 85. The engine forgets every pending request state.
  virtual void ResetRequestStates() = 0;
  // 86. Pads the message to 31 bytes, paces it and sends it on every open network.
  virtual void SendConnectionMessage(const std::string& hexMessage) = 0;
  // 87. Connection message 0xBD with the address and one 16-bit value.
  virtual void SendWordMessage(const std::string& address, int value) = 0;
  // 88. Waits ticks x 10 ms, letting window messages run.
  virtual void Delay(int ticks) = 0;
  // 89. Connection message 0x81: the description in the device code page, then 160 ms.
  virtual void SendDescriptionPreset(const std::string& address, const std::string& description) = 0;
  // 90. Connection message 0x80 with the address.
  virtual void SendDescriptionRequest(const std::string& address) = 0;
  // 91. Connection message 0x83 with the address.
  virtual void SendConfigurationRequest(const std::string& address) = 0;
  // 92. Writes the device's domain, subnet, node and group; true when every reply came.
  [[nodiscard]] virtual bool SetNodeAddress(const std::string& neuronId, const std::string& domainId, int domainLength,
                              int addressByte, int& subnet, int& node) = 0;
  // 93. Reads the device's subnet, node and program identifier; true when every reply came.
  [[nodiscard]] virtual bool ReadNodeIdentity(const std::string& neuronId, int& subnet, int& node,
                                std::string& programId) = 0;
  // 94. Sends a connection message and waits for its acknowledgement, then
  // sleeps `pauseMs` when it is 0 or more.
  [[nodiscard]] virtual bool SendMessageAndWait(const std::string& hexMessage, int pauseMs) = 0;
  // 95. Sends a connection message without waiting, then sleeps 2500 ms.
  [[nodiscard]] virtual bool SendMessageNoWait(const std::string& hexMessage) = 0;
  // 96. Erases a record list of the device (waits up to 60 s).
  [[nodiscard]] virtual bool DeleteDatabaseList(const std::string& address, int listKind) = 0;
  // 97. Erases a record list of the device (waits up to 5 s).
  [[nodiscard]] virtual bool DeleteDatabaseListQuick(const std::string& address, int listKind) = 0;
  // 98. Writes one record (preset, data chunks, checksum); true when every step was acknowledged.
  [[nodiscard]] virtual bool WriteRecord(const std::string& address, int table, int selector, const std::string& data) = 0;
  // 99. Writes one record in the raw form.
  [[nodiscard]] virtual bool WriteRawRecord(const std::string& address, int table, const std::string& data) = 0;
  // 100. As DeleteDatabaseList.
  [[nodiscard]] virtual bool DeleteDatabaseListA(const std::string& address, int listKind) = 0;
  // 101. WriteRecord with selector 1.
  [[nodiscard]] virtual bool WriteRecordDefault(const std::string& address, int table, const std::string& data) = 0;
  // 102. Writes a text record (16-bit key, text, zero byte); the int is not read.
  [[nodiscard]] virtual bool WriteTextRecord(const std::string& address, int unused, const std::string& text, int key,
                               int selector) = 0;
  // 103. As DeleteDatabaseList.
  [[nodiscard]] virtual bool DeleteDatabaseListB(const std::string& address, int listKind) = 0;
  // 104. Deletes the user record of `key`.
  [[nodiscard]] virtual bool DeleteUserRecord(const std::string& address, const std::string& key) = 0;
  // 105. Writes a user record; the name goes in the device code page.
  [[nodiscard]] virtual bool WriteUserRecord(const std::string& address, int key, const std::string& text, int selector,
                               const std::string& name) = 0;
  // 106. Deletes the user record of `oldKey`, then writes the new one.
  [[nodiscard]] virtual bool ReplaceUserRecord(const std::string& address, int key, const std::string& text,
                                 const std::string& oldKey, int selector, const std::string& name) = 0;
  // 107. Reads the first record of device table `table` into the caller's
  // record-read result (`record`, of that table's layout).
  [[nodiscard]] virtual bool ReadTableRecord(const std::string& address, int table, void* record) = 0;
  // 108. Reads the next record of device table `table` into `record`.
  [[nodiscard]] virtual bool ReadTableRecordNext(const std::string& address, int table, void* record) = 0;
  // 109. Reads the first record of the user table into `record`.
  [[nodiscard]] virtual bool ReadUserRecord(const std::string& address, void* record) = 0;
  // 110. Reads the next record of the user table into `record`.
  [[nodiscard]] virtual bool ReadUserRecordNext(const std::string& address, void* record) = 0;
  // 111. Message 0x92; the reply text in `reply`.
  [[nodiscard]] virtual bool ReadMemoryBackup(const std::string& address, std::string& reply) = 0;
  // 112. Message 0x95; the reply text in `reply`.
  [[nodiscard]] virtual bool ReadMemoryDataAck(const std::string& address, std::string& reply) = 0;
  // 113. True while the main program is connected to a plant's bus.
  virtual bool IsConnected() = 0;

  // ---- Packet readers and builders ----------------------------------------------
  // 114. The hexadecimal byte at the 1-based `position`, which moves on by 2.
  virtual int ReadPacketByte(const std::string& packet, int& position) = 0;
  // 115. Two bytes, high byte first: 0 to 65535.
  virtual int ReadPacketWord(const std::string& packet, int& position) = 0;
  // 116. ReadPacketWord taken as a signed 16-bit number.
  virtual int ReadPacketSignedWord(const std::string& packet, int& position) = 0;
  // 117. The low byte of each of four integers as eight upper-case hexadecimal digits.
  virtual std::string BytesToHex(const int* fourValues) = 0;
  // 118. The first `count` characters as hexadecimal, "00" past the end.
  virtual std::string TextToHex(const std::string& text, int count) = 0;
  // 119. `count` bytes read as a text.
  virtual std::string ReadPacketText(const std::string& packet, int& position, int count) = 0;
  // 120. Four bytes into the caller's four integers.
  virtual void ReadPacketBytes(const std::string& packet, int& position, int* fourValues) = 0;
  // 121. Connection message 0x9D that opens a record write.
  virtual void SendRecordPreset(const std::string& address, int table, int selector, int count,
                                int length) = 0;
  // 122. Connection message 0x94 with one chunk of at most 23 bytes.
  virtual void SendMemoryData(const std::string& address, int count, const std::string& data) = 0;
  // 123. Connection message 0x96 that closes a record write.
  virtual void SendMemoryCrc(const std::string& address, int checksum) = 0;
  // 124. The negated 16-bit sum of the data's bytes, 0 to 65535.
  virtual int CalcChecksum(const std::string& data) = 0;
  // 125. Starts the bus time-out, clearing its fired flag.
  virtual void StartTimeout(int milliseconds) = 0;
  // 126. Stops the bus time-out.
  virtual void StopTimeout() = 0;
  // 127. True when the bus time-out has fired.
  virtual bool TimedOut() = 0;

  // ---- Device fonts, translation, tracing ---------------------------------------
  // 128. Characters of one display line for a font code (1: 20, 2: 15, 4: 9, else 0).
  virtual int GetFontLineLength(std::uint8_t fontCode) = 0;
  // 129. Display lines for a font code (1: 4, 2: 2, 4: 1, else 0).
  virtual int GetFontLineCount(std::uint8_t fontCode) = 0;
  // 130. The English text in the current language.
  virtual std::string Translate(const char* englishText) = 0;
  // 131. Writes one line describing a delivery to the debugger output.
  virtual void TraceEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) = 0;

  // Operations added after the 131st go here, never above.

  // 132. While on, the records the bus requests write or read hold
  // door-open, aux or secret codes: the debug output and the traces show
  // their bytes masked, on their way out and in (the session trace keeps
  // them). Off until a plug-in turns it on; a host without a bus
  // ignores it.
  virtual void SetCodeRecordWrites(bool on) { (void)on; }

  // 133. True when a device of the type `programId` is addressed on the bus
  // by `physicalId`, by the rule of the delivered type table: a type of
  // identifier kind "A" takes 8 hexadecimal characters, one of kind "P" 12
  // (letter case does not count). `programId` is a type's name, or the
  // program identifier a LON device announces (the "P" type whose model it
  // begins with). False for a type without identifier kind, an unknown
  // type, and a host without the table.
  virtual bool IdentifierFitsType(const std::string& physicalId, const std::string& programId) {
    (void)physicalId;
    (void)programId;
    return false;
  }
  // 134. A value that no bus message will carry, said to the installer:
  // `text` (translated, naming the device, the field and the value) becomes
  // the status text and is kept for the box that ends the operation. A
  // host without a window ignores it.
  virtual void ReportRefusal(const std::string& text) { (void)text; }
  // 135. What a device holds, read back after a programming, differs from
  // what was sent: `text` (translated, naming the device, the field and both
  // values) becomes the status text and is kept for the line of that device
  // in the box that ends the operation. It is no refusal: the device failed
  // and is tried again as after any failure. A host without a window
  // ignores it.
  virtual void ReportMismatch(const std::string& text) { (void)text; }

 protected:
  // The table has no destructor entry: the one instance lives for the whole run.
  ~TMainInterface() = default;
};
