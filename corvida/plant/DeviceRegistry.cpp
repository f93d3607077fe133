// The device-type registry: loading the types, their icons and plug-ins from
// the system tables, and releasing them again.
#include "corvida/plant/DeviceRegistry.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"

namespace {

constexpr char kTypesTable[] = "TipiDispositivo.db";
constexpr char kStatesTable[] = "Stati.db";

// `format` (an English text with one "%s") in the current language, filled
// with `argument`. The translation is used only when it asks for the same
// conversions as the English text, so the argument count always fits.
std::string FormatOne(const char* format, const std::string& argument) {
  // A translation whose conversions differ from the English text's would make snprintf read an
  // argument that was not passed, so the text must come from TranslateFormat and not from
  // Translate.
  const std::string translated = TranslateFormat(format);
  // The first pass only measures: the size returned leaves out the closing zero, hence the + 1 for
  // the buffer. "Missing file %s" with "Norvik" gives 13 + 6 = 19, so 20 bytes are reserved and 19
  // go into the result. A negative size means the formatting failed, and the text is then returned
  // unfilled.
  const int size = std::snprintf(nullptr, 0, translated.c_str(), argument.c_str());
  if (size < 0) return translated;
  std::vector<char> buffer(static_cast<size_t>(size) + 1);
  std::snprintf(buffer.data(), buffer.size(), translated.c_str(), argument.c_str());
  return std::string(buffer.data(), static_cast<size_t>(size));
}

void ShowErrorBox(const char* format, const std::string& argument) {
  ShowMessage(FormatOne(format, argument), {}, MsgIcon::Error, MsgButtons::Ok);
}

void Trace(const std::string& text) { DebugOutput(("DeviceRegistry: " + text).c_str()); }

// The error_code overload keeps a path that cannot be examined from throwing; it counts as no
// file, just like a folder of that name.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// An empty folder leaves the name relative to the working folder, and a folder that already ends
// in "/" gets no second one.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Opens a system table on the main database; null, after the message "Cannot
// open the table" + its name, when it cannot be opened.
std::unique_ptr<TTable> OpenRegistryTable(TDatabase& database, const std::string& tableName) {
  // Only EDatabaseError from naming or opening the table is turned into a message and null.
  // Anything else leaves this function and reaches Load, which empties the registry and passes it
  // on.
  auto table = std::make_unique<TTable>();
  try {
    table->SetDatabaseName(database.DatabaseName());
    table->SetSessionName(database.GetSession().SessionName());
    table->SetTableName(tableName);
    table->Open();
    return table;
  } catch (const EDatabaseError& error) {
    Trace(error.what());
    table.reset();
    ShowMessage(Translate("Cannot open the table") + tableName);
    return nullptr;
  }
}

// A column the table lacks reads as an empty text here and as 0 in IntegerField, so callers cannot
// tell it from an empty value.
std::string TextField(TTable& table, const char* name) {
  TField* field = table.FindField(name);
  return field ? field->AsString() : std::string();
}

int IntegerField(TTable& table, const char* name) {
  TField* field = table.FindField(name);
  return field ? field->AsInteger() : 0;
}

}  // namespace

// ---- TImageList ---------------------------------------------------------------

int TImageList::Add(const std::string& fileName) {
  files_.push_back(fileName);
  return Count() - 1;
}

std::string TImageList::FileName(int index) const {
  if (index < 0 || index >= Count()) return {};
  return files_[static_cast<size_t>(index)];
}

// The number is the caller's choice and an image may hold several; giving a number again replaces
// its earlier image.
bool TImageList::SetOverlayImage(int imageIndex, int overlay) {
  if (imageIndex < 0 || imageIndex >= Count() || overlay < 1 || overlay > kMaxOverlay) return false;
  overlays_[static_cast<size_t>(overlay)] = imageIndex;
  return true;
}

int TImageList::OverlayImage(int overlay) const {
  if (overlay < 1 || overlay > kMaxOverlay) return -1;
  return overlays_[static_cast<size_t>(overlay)];
}

void TImageList::Clear() {
  files_.clear();
  // Overlay numbers start at 1, so the vector has kMaxOverlay + 1 = 16 slots and slot 0 stays at
  // -1.
  overlays_.assign(kMaxOverlay + 1, -1);
}

// ---- TDeviceRegistry ------------------------------------------------------------

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == ".") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // Two dots in a row are refused anywhere in the name, so "a..b" fails as well as "..".
  return name.find("..") == std::string::npos;
}

TDeviceRegistry::TDeviceRegistry() = default;

TDeviceRegistry::~TDeviceRegistry() { Unload(); }

bool TDeviceRegistry::Load(TDatabase& database, const TRegistryLoadOptions& options) {
  // Starting from empty lists matters because image numbers are positions: the types must fill the
  // device image list from 1 on. For the same reason the types are loaded before the state icons,
  // which are appended behind them. A table that could not be opened does not change the result,
  // which is still true.
  Unload();
  try {
    LoadDeviceTypes(database, options);
    LoadStateIcons(database, options);
  } catch (...) {
    Unload();
    throw;
  }
  return true;
}

// Entries and interface pointers handed out earlier by Item, Find or InterfaceOf are invalid after
// this call.
void TDeviceRegistry::Unload() {
  UnloadDeviceTypes();
  ClearStateIcons();
  deviceImageList_.Clear();
  noIconFile_.clear();
}

std::string TDeviceRegistry::IconFolder(const TRegistryLoadOptions& options) const {
  return options.IconFolder.empty() ? options.PluginFolder : options.IconFolder;
}

void TDeviceRegistry::LoadDeviceTypes(TDatabase& database, const TRegistryLoadOptions& options) {
  std::unique_ptr<TTable> table = OpenRegistryTable(database, kTypesTable);
  if (!table) return;
  if (options.Progress) options.Progress->SetMaximum(table->RecordCount());

  UnloadDeviceTypes();
  deviceImageList_.Clear();
  const std::string iconFolder = IconFolder(options);
  noIconFile_ = InFolder(iconFolder, kNoIconFileName);
  if (!IsFile(noIconFile_)) throw EDeviceRegistryError("Missing file " + noIconFile_);
  // The "no icon" image takes index 0, which pushes the first type to image 1 and leaves 0 free to
  // mean "no device type".
  deviceImageList_.Add(noIconFile_);

  for (table->First(); !table->Eof(); table->Next()) {
    const std::string programId = TextField(*table, "DspProgramId");
    if (options.Progress) options.Progress->SetStatusText(FormatOne("Loading device '%s'", programId));
    // The row is skipped before either an entry or an image is added, so the registry index and
    // the image index stay in step.
    if (options.PlantKind != kGatewayPlantKind && programId == kGatewayProgramId) continue;

    auto info = std::make_unique<TDeviceInfo>();
    info->Description = Translate(TextField(*table, "TipDspDescrizione"));
    info->DataTable = TextField(*table, "TipDspDataTable");
    info->RecomputeOrder = IntegerField(*table, "TipDspRecomputeOrder");
    info->LoadOrder = IntegerField(*table, "TipDspLoadOrder");
    // The reference and the raw pointer given to types_ stay valid after the move and when infos_
    // grows, because only the unique_ptr moves and the entry keeps its place on the heap.
    TDeviceInfo& entry = *info;
    types_.Add(programId, info.get());
    infos_.push_back(std::move(info));

    // One image per type, so that image index = registry index + 1 holds for
    // every type after this one too.
    const std::string iconName = TextField(*table, "TipDspIcona");
    const std::string iconFile = InFolder(iconFolder, iconName);
    int image;
    if (IsPlainFileName(iconName) && IsFile(iconFile)) {
      image = deviceImageList_.Add(iconFile);
    } else {
      image = deviceImageList_.Add(noIconFile_);
      ShowErrorBox("Missing file %s", programId);
    }
    // State icons share this dictionary under keys that begin with kStateImageKeyPrefix, which
    // keeps a state letter apart from a program identifier.
    typeImages_.AddValue(programId, image);

    LoadPlugin(programId, TextField(*table, "TipDspObject"), entry, options);
    if (options.Progress) options.Progress->Step();
  }
  table->Close();
}

void TDeviceRegistry::LoadPlugin(const std::string& programId, const std::string& objectName,
                                 TDeviceInfo& info, const TRegistryLoadOptions& options) {
  // Each early return below leaves both pointers null, which is how a type without plug-in is
  // recognised. They are set together only at the end, once the library has given an object.
  info.Module = nullptr;
  info.Interface = nullptr;
  const std::string path = InFolder(options.PluginFolder, objectName);
  // A name that is not plain passes this test on purpose and is reported by the next one as a
  // loading error instead of a missing file.
  if (objectName.empty() || (IsPlainFileName(objectName) && !IsFile(path))) {
    Trace("missing plug-in file " + path);
    ShowErrorBox("Missing file %s", programId);
    return;
  }
  if (!IsPlainFileName(objectName)) {
    // Only files of the plug-in folder are ever loaded.
    Trace("plug-in name refused, not a plain file name: " + objectName);
    ShowErrorBox("Error in loading DLL %s", programId);
    return;
  }

  // Clears an error left by an earlier call, so that the reason read after dlopen belongs to this
  // library. RTLD_NOW makes unresolved symbols fail here and not at a later call into the plug-in;
  // RTLD_LOCAL keeps one plug-in's symbols from serving libraries loaded after it.
  dlerror();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    Trace("cannot load " + path + ": " + (reason ? reason : "unknown error"));
    ShowErrorBox("Error in loading DLL %s", programId);
    return;
  }
  auto getInterface = reinterpret_cast<TGetDeviceInterfaceFunction>(dlsym(module, kGetDeviceInterfaceExport));
  TDeviceInterface* deviceInterface = nullptr;
  if (getInterface) {
    try {
      // An exception from the plug-in ends here and is treated like a null object, so one failing
      // plug-in does not stop the loading of the other types.
      deviceInterface = getInterface();
    } catch (...) {
      deviceInterface = nullptr;
    }
  }
  if (!deviceInterface) {
    // A library without the export, or one that hands out no object, counts
    // as a type without plug-in.
    Trace(path + (getInterface ? ": _GetDeviceInterface gave no object" : ": no export _GetDeviceInterface"));
    dlclose(module);
    ShowErrorBox("Error in loading DLL %s", programId);
    return;
  }
  info.Module = module;
  info.Interface = deviceInterface;
  deviceInterface->Main = options.Main;
}

void TDeviceRegistry::LoadStateIcons(TDatabase& database, const TRegistryLoadOptions& options) {
  std::unique_ptr<TTable> table = OpenRegistryTable(database, kStatesTable);
  if (!table) return;
  if (options.Progress) options.Progress->SetStatusText(Translate("Loading icons ..."));

  ClearStateIcons();
  const std::string iconFolder = IconFolder(options);
  const std::string noIcon = InFolder(iconFolder, kNoIconFileName);
  if (!IsFile(noIcon)) throw EDeviceRegistryError("Missing file " + noIcon);
  // The device list is empty here only when the types table could not be opened; image 0 must
  // still be the "no icon" image then.
  if (deviceImageList_.Count() == 0) deviceImageList_.Add(noIcon);
  stateImageList_.Add(noIcon);

  for (table->First(); !table->Eof(); table->Next()) {
    const std::string state = TextField(*table, "StsCodice");
    const std::string iconName = TextField(*table, "StsIcona");
    const std::string iconFile = InFolder(iconFolder, iconName);
    if (!IsPlainFileName(iconName) || !IsFile(iconFile))
      throw EDeviceRegistryError("Missing file " + iconFile);
    const int stateImage = stateImageList_.Add(iconFile);
    stateImages_.AddValue(state, stateImage);
    const int deviceImage = deviceImageList_.Add(iconFile);
    // The state image index doubles as the overlay number. With 3 types, the first state gets
    // state image 1 and device image 4, so overlay 1 shows image 4. A 16th state exceeds
    // kMaxOverlay: the message appears, but its images stay registered.
    if (!deviceImageList_.SetOverlayImage(deviceImage, stateImage)) ShowMessage("Overlay fail");
    typeImages_.AddValue(kStateImageKeyPrefix + state, deviceImage);
  }
  table->Close();
}

void TDeviceRegistry::UnloadDeviceTypes() {
  for (int index = 0; index < types_.Count(); ++index) {
    auto* info = static_cast<TDeviceInfo*>(types_.Objects(index));
    // The service pointer is cleared before the library that holds the
    // object is released.
    if (info->Interface) {
      // This also writes to interfaces registered through AddDeviceType, so such an object must
      // live until the registry is unloaded.
      info->Interface->Main = nullptr;
      info->Interface = nullptr;
    }
    if (info->Module) {
      // dlopen counts its openings, so when two types name the same library it stays loaded until
      // the second one is closed here.
      dlclose(info->Module);
      info->Module = nullptr;
    }
  }
  // types_ holds bare pointers into the entries that infos_ owns, so it is emptied first. The
  // device image list is left to the caller.
  types_.Clear();
  infos_.clear();
  typeImages_.Clear();
}

void TDeviceRegistry::ClearStateIcons() {
  stateImages_.Clear();
  stateImageList_.Clear();
}

TDeviceInfo* TDeviceRegistry::Item(int index) const {
  if (index < 0 || index >= types_.Count()) return nullptr;
  return static_cast<TDeviceInfo*>(types_.Objects(index));
}

std::string TDeviceRegistry::ProgramId(int index) const {
  if (index < 0 || index >= types_.Count()) return {};
  return types_.Strings(index);
}

int TDeviceRegistry::IndexOf(const std::string& programId) const { return types_.IndexOf(programId); }

// An unknown identifier gives index -1, which Item turns into null.
TDeviceInfo* TDeviceRegistry::Find(const std::string& programId) const { return Item(IndexOf(programId)); }

int TDeviceRegistry::TypeIndexOf(const TTreeNode* node) const {
  if (!node) return -1;
  // With 3 types, image 3 gives index 2, image 0 gives -1, and image 4, a state icon, gives 3,
  // which is outside the registry and so also ends as -1.
  const int index = node->ImageIndex() - 1;
  return index >= 0 && index < types_.Count() ? index : -1;
}

TDeviceInfo* TDeviceRegistry::TypeOf(const TTreeNode* node) const { return Item(TypeIndexOf(node)); }

TDeviceInterface* TDeviceRegistry::InterfaceOf(const TTreeNode* node) const {
  TDeviceInfo* info = TypeOf(node);
  return info ? info->Interface : nullptr;
}

int TDeviceRegistry::AddDeviceType(const std::string& programId, const TDeviceInfo& info) {
  auto entry = std::make_unique<TDeviceInfo>(info);
  // The registry closes only libraries it opened itself, so a handle in the caller's `info` is not
  // taken over; its `Interface` is kept as given.
  entry->Module = nullptr;
  // On an empty registry image 0 has to exist first, or the new type would get image 0 and its
  // nodes would count as having no type.
  if (deviceImageList_.Count() == 0) deviceImageList_.Add(noIconFile_);
  const int index = types_.Add(programId, entry.get());
  infos_.push_back(std::move(entry));
  typeImages_.AddValue(programId, deviceImageList_.Add(noIconFile_));
  return index;
}
