// What the user-list editor decides, without a window: the users linked to
// one device (rows of ListaDispositivi whose state is not "C"), the users that
// may be added, and the changes Add and Remove make to the links. Every value
// reaches SQL as a bound parameter. Database errors are thrown as
// EDatabaseError; the dialog turns them into a message.
#pragma once
#include <string>
#include <vector>

class TMainInterface;

// One row of either list: a user and, in the list of links, the link's state.
struct TUserListEntry {
  std::string Address;     // UtnIndirizzoVyr
  std::string CallCode;    // the code column's field
  std::string Name;        // UtnNomeLinea1
  std::string PhysicalId;  // the user's DspNeuronId
  std::string State;       // the link's DspStato (empty in the list of addable users)
};

// The link states the editor writes.
constexpr const char* kLinkAdded = "I";    // added here, not yet programmed
constexpr const char* kLinkInStep = "X";   // a removed link revived
constexpr const char* kLinkRemoved = "C";  // removed here; the row stays

// The translated title of the call-code column: "Porter user call code" when
// `porterCode`, else "User call code".
std::string UserCallCodeCaption(TMainInterface& main, bool porterCode);

class TUserListLogic {
 public:
  // The links of device `physicalId` of plant `plantCode`. `porterCode`
  // chooses the code column (UtnCodPersonalizzatoDronik, else
  // UtnCodPersonalizzato).
  TUserListLogic(TMainInterface& main, int plantCode, std::string physicalId, bool porterCode);

  int PlantCode() const { return plantCode_; }
  const std::string& PhysicalId() const { return physicalId_; }
  bool PorterCode() const { return porterCode_; }
  // The field the code column shows, and its translated title.
  const char* CodeField() const;
  std::string CodeCaption() const;

  // The plant's users linked to the device by a link not in state "C", by
  // name.
  std::vector<TUserListEntry> LinkedUsers() const;
  // The plant's users whose own device row exists and is not in state "C"
  // and who have no link to the device other than a removed one, by name.
  std::vector<TUserListEntry> AddableUsers() const;

  // Links `users` in order: a removed link of the user is revived (state
  // "X"), otherwise a new link in state "I" is appended. Sets Modified when
  // `users` is not empty. All or nothing.
  void AddUsers(const std::vector<TUserListEntry>& users);
  // Removes `links` (rows of LinkedUsers) in order: a link in state "I" is
  // deleted, a link in another state is kept with state "C". Sets Modified
  // when `links` is not empty, whether each link was still there or not.
  // All or nothing.
  void RemoveLinks(const std::vector<TUserListEntry>& links);

  // True when a link was added or removed since the last ResetModified.
  bool Modified() const { return modified_; }
  void ResetModified() { modified_ = false; }

 private:
  TMainInterface& main_;
  int plantCode_;
  std::string physicalId_;
  bool porterCode_;
  bool modified_ = false;
};
