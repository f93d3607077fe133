// A pass-through VFS over the system's default one that counts writes and
// fails the one a test armed.
#include "platform/data/WriteFaults.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Sits between SQLite and the system's VFS and keeps the counters by which a test fails a chosen
// step, ends the process before it or refuses a statement. CountingVfsName registers the layer,
// and each file opened through it carries the system's own handle, to which calls are passed on.
// Writes, truncations, syncs and deletions first go through CountAndFail, which calls FileStep, so
// they advance the stop and step counters as well as the write counter. A direct call of FileStep
// leaves the write counter alone. Each arming function resets only its own counter.
constexpr const char* kVfsName = "corvida-counting";

std::int64_t counted = 0;
// 0 means disarmed; the count goes on regardless.
std::int64_t failAt = 0;
bool failOn = false;
bool fired = false;
std::int64_t stopsCounted = 0;
std::int64_t stopAt = 0;

std::int64_t statementsCounted = 0;
std::int64_t refuseAt = 0;
int refusalCode = 0;

TFileStepObserver observer = nullptr;

std::int64_t stepsCounted = 0;
std::int64_t refuseStepAt = 0;
int stepError = 0;
bool stepRefused = false;

// Counts one call, a stopping point of `kind` for `path`; true when it is
// one to fail.
bool CountAndFail(TFileStepKind kind = TFileStepKind::Change, const std::string& path = {}) {
  // Runs first because the process may end here, before the call is counted or made. The answer is
  // not used: a SQLite call is failed only by the write fault below.
  FileStep(kind, path);
  ++counted;
  // With failAt 3, calls 1 and 2 pass and call 3 fails; call 4 passes again unless failOn is set,
  // in which case it and all later ones fail.
  if (failAt == 0 || counted < failAt || (counted > failAt && !failOn)) return false;
  fired = true;
  return true;
}

sqlite3_vfs* RealVfs() {
  // A null name asks SQLite for its default VFS. The answer is kept, and our own VFS is registered
  // as a non-default one, so the layer does not end up forwarding to itself.
  static sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  return real;
}

// Our file: the handle SQLite sees, with the system VFS's own handle right
// behind it in the same allocation.
struct TCountingFile {
  // Must stay the first member: SQLite passes a pointer to it, which is cast back to
  // TCountingFile.
  sqlite3_file Base;
  sqlite3_file* Real;
  const char* Name;  // valid until the file is closed
  bool SyncsFolder;  // a new journal: the system VFS syncs its folder with it
};

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/a/b" gives "/a", "/b" keeps the root "/", and a bare "b" gives ".".
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<TCountingFile*>(file)->Real; }

int Close(sqlite3_file* file) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xRead(real, buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  // Returns before the system's write, so a failed call leaves the file as it was.
  if (CountAndFail()) return SQLITE_FULL;
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xWrite(real, buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (CountAndFail()) return SQLITE_IOERR_TRUNCATE;
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xTruncate(real, size);
}
int Sync(sqlite3_file* file, int flags) {
  auto* ours = reinterpret_cast<TCountingFile*>(file);
  const std::string name = ours->Name ? ours->Name : "";
  if (CountAndFail(TFileStepKind::FileSync, name)) return SQLITE_IOERR_FSYNC;
  sqlite3_file* real = RealOf(file);
  const int rc = real->pMethods->xSync(real, flags);
  // The folder is reported once, after the first sync that succeeds; a failed one leaves the flag
  // set for the next. The observer is called directly, not through FileStep, so this is no
  // stopping point and moves no counter.
  if (rc == SQLITE_OK && ours->SyncsFolder) {
    ours->SyncsFolder = false;
    if (observer) observer(TFileStepKind::FolderSync, FolderOf(name), false);
  }
  return rc;
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xFileSize(real, size);
}
int Lock(sqlite3_file* file, int level) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xLock(real, level);
}
int Unlock(sqlite3_file* file, int level) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xUnlock(real, level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xCheckReservedLock(real, out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xFileControl(real, op, arg);
}
int SectorSize(sqlite3_file* file) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xSectorSize(real);
}
int DeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xDeviceCharacteristics(real);
}
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xShmMap(real, page, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xShmLock(real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
  sqlite3_file* real = RealOf(file);
  real->pMethods->xShmBarrier(real);
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xShmUnmap(real, deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xFetch(real, offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  sqlite3_file* real = RealOf(file);
  return real->pMethods->xUnfetch(real, offset, page);
}

// The methods of our files, one table per version of the system's methods:
// SQLite asks only for what a file's version offers.
sqlite3_io_methods MethodsOfVersion(int version) {
  // Zeroed first, so the slots that a lower version does not offer stay null.
  sqlite3_io_methods methods{};
  methods.iVersion = version;
  methods.xClose = Close;
  methods.xRead = Read;
  methods.xWrite = Write;
  methods.xTruncate = Truncate;
  methods.xSync = Sync;
  methods.xFileSize = FileSize;
  methods.xLock = Lock;
  methods.xUnlock = Unlock;
  methods.xCheckReservedLock = CheckReservedLock;
  methods.xFileControl = FileControl;
  methods.xSectorSize = SectorSize;
  methods.xDeviceCharacteristics = DeviceCharacteristics;
  if (version >= 2) {
    methods.xShmMap = ShmMap;
    methods.xShmLock = ShmLock;
    methods.xShmBarrier = ShmBarrier;
    methods.xShmUnmap = ShmUnmap;
  }
  if (version >= 3) {
    methods.xFetch = Fetch;
    methods.xUnfetch = Unfetch;
  }
  return methods;
}

const sqlite3_io_methods* MethodsFor(const sqlite3_io_methods* real) {
  static const sqlite3_io_methods versions[3] = {MethodsOfVersion(1), MethodsOfVersion(2),
                                                 MethodsOfVersion(3)};
  // Clamped to the tables at hand: a version of 4 would use the third table, and 0 the first.
  int version = real->iVersion;
  if (version < 1) version = 1;
  if (version > 3) version = 3;
  return &versions[version - 1];
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* ours = reinterpret_cast<TCountingFile*>(file);
  // The system's handle starts right after our struct, in the room that szOsFile makes SQLite
  // allocate.
  ours->Real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(TCountingFile));
  // Null until the system's open has set its own methods; SQLite calls xClose only on a file whose
  // methods are set.
  ours->Base.pMethods = nullptr;
  ours->Name = name;
  ours->SyncsFolder = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0 && (flags & SQLITE_OPEN_CREATE) != 0;
  // The system's functions get their own VFS object, not ours, since they may read their own data
  // from it.
  const int rc = RealVfs()->xOpen(RealVfs(), name, ours->Real, flags, outFlags);
  // A file the system VFS opened is closed through us, even when the open failed
  // after it had its methods.
  if (ours->Real->pMethods) ours->Base.pMethods = MethodsFor(ours->Real->pMethods);
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  // A failed deletion returns before the system's call, so the file stays in place.
  if (CountAndFail()) return SQLITE_IOERR_DELETE;
  const int rc = RealVfs()->xDelete(RealVfs(), name, syncDir);
  // Reported only after a deletion that succeeded and was asked to sync the folder as well.
  if (rc == SQLITE_OK && syncDir && observer) observer(TFileStepKind::FolderSync, FolderOf(name), false);
  return rc;
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return RealVfs()->xAccess(RealVfs(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return RealVfs()->xFullPathname(RealVfs(), name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return RealVfs()->xDlOpen(RealVfs(), name); }
void DlError(sqlite3_vfs*, int size, char* out) { RealVfs()->xDlError(RealVfs(), size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return RealVfs()->xDlSym(RealVfs(), handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { RealVfs()->xDlClose(RealVfs(), handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return RealVfs()->xRandomness(RealVfs(), size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return RealVfs()->xSleep(RealVfs(), microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return RealVfs()->xCurrentTime(RealVfs(), out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return RealVfs()->xGetLastError ? RealVfs()->xGetLastError(RealVfs(), size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return RealVfs()->xCurrentTimeInt64(RealVfs(), out);
}

}  // namespace

const char* CountingVfsName() {
  static const bool registered = [] {
    // Static because SQLite keeps the pointer after registration. The enclosing initializer runs
    // once, so a failed registration is not tried again and the name stays null.
    static sqlite3_vfs vfs{};
    sqlite3_vfs* real = RealVfs();
    // Version 2 adds xCurrentTimeInt64; the system-call methods of version 3 are not offered.
    vfs.iVersion = 2;
    // Room for both handles in one block: if ours took 32 bytes and the system's 120, SQLite would
    // allocate 152.
    vfs.szOsFile = static_cast<int>(sizeof(TCountingFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = kVfsName;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 keeps the system's VFS as the default, so a connection must name this one to be
    // counted.
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  return registered ? kVfsName : nullptr;
}

void ArmWriteFault(std::int64_t n, bool fromThenOn) {
  counted = 0;
  // A negative number disarms just as 0 does.
  failAt = n > 0 ? n : 0;
  failOn = fromThenOn;
  fired = false;
}

std::int64_t WritesCounted() { return counted; }

bool WriteFaultFired() { return fired; }

void ArmStop(std::int64_t n) {
  stopsCounted = 0;
  stopAt = n > 0 ? n : 0;
}

void ArmStatementRefusal(std::int64_t n, int code) {
  statementsCounted = 0;
  refuseAt = n > 0 ? n : 0;
  refusalCode = code;
}

std::int64_t WritingStatementsCounted() { return statementsCounted; }

// The count is at least 1 when compared, so a refuseAt of 0 never matches. Equality refuses the
// n-th statement alone, and later ones run.
int StatementRefusal() { return ++statementsCounted == refuseAt ? refusalCode : 0; }

std::int64_t StopPointsCounted() { return stopsCounted; }

void SetFileStepObserver(TFileStepObserver newObserver) { observer = newObserver; }

int FileStep(TFileStepKind kind, const std::string& path) {
  // Counted before the comparison, so a stopAt of 0 never stops the process.
  const bool stopping = ++stopsCounted == stopAt;
  // Told before the exit below, so that it still learns of the step at which the process ends.
  if (observer) observer(kind, path, stopping);
  if (stopping) ::_exit(kStoppedExitStatus);
  // Reached only when the process goes on. Only the exact n-th step gets the error; those before
  // and after it get 0.
  if (++stepsCounted != refuseStepAt) return 0;
  stepRefused = true;
  return stepError;
}

void ArmStepRefusal(std::int64_t n, int error) {
  stepsCounted = 0;
  refuseStepAt = n > 0 ? n : 0;
  stepError = error;
  stepRefused = false;
}

bool StepRefusalFired() { return stepRefused; }
