// The device-type registry: every device type of table TipiDispositivo with
// the plug-in library that implements it, and the pictures the plant tree
// shows for types and for node states, kept as a window-free model (file
// paths) from which the plant editor builds its tree images.
//
// A plant-tree node whose image index is n > 0 belongs to the type at registry
// index n - 1, and its plug-in is that type's `Interface`; an image index of 0
// or below means no device type and no plug-in. The device image list keeps
// exactly one image per registered type (the "no icon" image stands in for a
// missing icon file), so that this rule always holds. GUI thread only.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Dictionary.h"
#include "platform/StringList.h"

class TDatabase;
class TDeviceInterface;
class TMainInterface;
class TTreeNode;

// The image shown for a type without an icon of its own, and image 0 of both
// image lists: a file in the icon folder.
inline constexpr char kNoIconFileName[] = "NoIcon.svg";
// Prefix of the type-image dictionary's keys for the state icons that the
// device image list holds after the types: kStateImageKeyPrefix + state letter.
inline constexpr char kStateImageKeyPrefix[] = "$State: Exp $";
// The type registered only for the plant kind "Vusk".
inline constexpr char kGatewayProgramId[] = "Norvik";
inline constexpr char kGatewayPlantKind[] = "Vusk";

// A fatal failure of loading the registry (a missing "no icon" image or
// state icon); the registry is empty again when it is thrown.
class EDeviceRegistryError : public std::runtime_error {
 public:
  explicit EDeviceRegistryError(const std::string& message) : std::runtime_error(message) {}
};

// A list of images of one size, as file paths: the model behind a tree
// view's image list. Overlay numbers 1 to 15 name images drawn over another.
class TImageList {
 public:
  static constexpr int kMaxOverlay = 15;

  explicit TImageList(int width = 32, int height = 32) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(files_.size()); }
  // Appends an image and returns its index.
  int Add(const std::string& fileName);
  // The file of image `index`; "" outside 0..Count()-1.
  std::string FileName(int index) const;
  // Makes image `imageIndex` the overlay image number `overlay`; false, and
  // nothing changes, for an image that does not exist or a number outside
  // 1..kMaxOverlay.
  bool SetOverlayImage(int imageIndex, int overlay);
  // The image of overlay number `overlay`; -1 when none.
  int OverlayImage(int overlay) const;
  void Clear();

 private:
  int width_;
  int height_;
  std::vector<std::string> files_;
  std::vector<int> overlays_ = std::vector<int>(kMaxOverlay + 1, -1);
};

// One registered device type, the object of its registry entry.
struct TDeviceInfo {
  // TipDspDescrizione in the current language.
  std::string Description;
  // TipDspDataTable: the name of the type's data table ("" when none).
  std::string DataTable;
  // TipDspRecomputeOrder: the first sort key of call-address allocation.
  int RecomputeOrder = 0;
  // TipDspLoadOrder: gives the indentation of the editor's type list.
  int LoadOrder = 0;
  // The loaded plug-in library (a dlopen handle); null when none was loaded.
  void* Module = nullptr;
  // The plug-in's interface object; null when the plug-in file is missing,
  // refused or failed to load: the type then has no plug-in.
  TDeviceInterface* Interface = nullptr;
};

// Where the start dialog shows the loading (optional). The implementation
// also lets pending window messages run when it shows a status text.
class TRegistryProgress {
 public:
  virtual ~TRegistryProgress() = default;
  // The gauge's maximum, with its position set to 0.
  virtual void SetMaximum(int maximum) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // Advances the gauge by one.
  virtual void Step() = 0;
};

// What Load needs besides the database.
struct TRegistryLoadOptions {
  // The folder of the plug-in libraries (the program's folder). TipDspObject
  // names a file in it: a plain file name, never a path.
  std::string PluginFolder;
  // The folder of the icon files (TipDspIcona, StsIcona and kNoIconFileName);
  // the plug-in folder when empty.
  std::string IconFolder;
  // The current plant kind: the "Norvik" type is registered only for "Vusk".
  std::string PlantKind;
  // Written into each loaded plug-in's `Main`; may be null in tests.
  TMainInterface* Main = nullptr;
  // The start dialog's progress; null when there is none.
  TRegistryProgress* Progress = nullptr;
};

// True when `name` may name a file of the plug-in or icon folder: not empty,
// no "/" or "\" in it, not "." and no "..".
bool IsPlainFileName(const std::string& name);

class TDeviceRegistry {
 public:
  TDeviceRegistry();
  // Unloads (see Unload).
  ~TDeviceRegistry();
  TDeviceRegistry(const TDeviceRegistry&) = delete;
  TDeviceRegistry& operator=(const TDeviceRegistry&) = delete;

  // Fills the registry from the tables TipiDispositivo and Stati of
  // `database` (through its database and session names), loading every
  // plug-in, and returns true. A table that cannot be opened shows "Cannot
  // open the table" + its name and contributes nothing. A type whose icon,
  // plug-in file or plug-in export is missing, or whose plug-in name is not a
  // plain file name, shows its message ("Missing file %s" or "Error in
  // loading DLL %s" with the type's program identifier) and stays registered
  // (without plug-in, or with the "no icon" image). A missing "no icon" or
  // state icon file empties the registry again and throws
  // EDeviceRegistryError; a data-layer error empties it and is passed on.
  bool Load(TDatabase& database, const TRegistryLoadOptions& options);
  // Releases every plug-in in registry order (clearing its `Main` before its
  // library is released), frees the entries and empties the image lists and
  // dictionaries. Nothing when empty.
  void Unload();

  // ---- Types --------------------------------------------------------------
  int Count() const { return types_.Count(); }
  // The entry at registry `index`; null outside 0..Count()-1.
  TDeviceInfo* Item(int index) const;
  // The program identifier (DspProgramId) at `index`; "" outside the range.
  std::string ProgramId(int index) const;
  // The registry index of `programId` (without regard to letter case); -1
  // when absent.
  int IndexOf(const std::string& programId) const;
  TDeviceInfo* Find(const std::string& programId) const;

  // ---- Nodes ----------------------------------------------------------------
  // The registry index of a node's type: its image index - 1; -1 for a null
  // node or one whose image index names no registered type.
  int TypeIndexOf(const TTreeNode* node) const;
  // The node's type entry; null when it has none.
  TDeviceInfo* TypeOf(const TTreeNode* node) const;
  // The node's plug-in; null when it has no type or its type has no plug-in.
  TDeviceInterface* InterfaceOf(const TTreeNode* node) const;

  // ---- Images ---------------------------------------------------------------
  // The device image index of a type's program identifier, or of
  // kStateImageKeyPrefix + a state letter; -1 when absent.
  int GetImageIndex(const std::string& key) const { return typeImages_.GetValue(key); }
  // The state image index of a state letter; -1 when absent.
  int GetStateImageIndex(const std::string& state) const { return stateImages_.GetValue(state); }
  TImageList& DeviceImages() { return deviceImageList_; }
  TImageList& StateImages() { return stateImageList_; }

  // Registers a type made in code (a host's built-in or a test's fake
  // plug-in, not loaded from a library) after the types loaded so far, with
  // the "no icon" image as its picture; returns its registry index. Only
  // before the state icons are loaded (Load with a Stati table), since their
  // images follow the types. The registry does not release `Interface`.
  int AddDeviceType(const std::string& programId, const TDeviceInfo& info);

 private:
  void LoadDeviceTypes(TDatabase& database, const TRegistryLoadOptions& options);
  void LoadStateIcons(TDatabase& database, const TRegistryLoadOptions& options);
  void LoadPlugin(const std::string& programId, const std::string& objectName, TDeviceInfo& info,
                  const TRegistryLoadOptions& options);
  void UnloadDeviceTypes();
  void ClearStateIcons();
  std::string IconFolder(const TRegistryLoadOptions& options) const;

  TStringList types_;  // program identifier -> TDeviceInfo (owned through infos_)
  std::vector<std::unique_ptr<TDeviceInfo>> infos_;
  TDictionary typeImages_;
  TDictionary stateImages_;
  TImageList deviceImageList_;
  TImageList stateImageList_;
  std::string noIconFile_;
};
