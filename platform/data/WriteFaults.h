// The dataset layer's writes to disk, counted, and the way a test makes one of
// them fail. Every connection the layer opens reaches its files through a
// thin SQLite VFS that hands each call to the system's own and counts every
// write, truncation, sync and file deletion (the last is the commit point of
// a rollback journal). A test arms one fault at the n-th of these from now
// on: that one call fails, a write as a full disk, the others as an I/O error
// of their kind, and every other call goes through. Nothing is ever failed
// unless a test arms it. GUI thread only: the counter is not guarded.
//
// The same calls, and the program's own steps on the files it keeps beside
// a database (FileStep: a write, a sync, a rename, a link, a deletion), are
// also counted as stopping points: a test running a change in a child
// process can end that process at once, as a kill would, right before the
// n-th of them.
#pragma once

#include <cstdint>
#include <string>

// The name of the VFS the layer's connections use; registered on first use.
const char* CountingVfsName();

// Makes the `n`-th write, truncation, sync or deletion from now fail (1: the
// next one): that one alone, or, `fromThenOn`, every one from it on, as a
// disk that stays full. 0 disarms. Starts a new count either way.
void ArmWriteFault(std::int64_t n, bool fromThenOn = false);
// The writes, truncations, syncs and deletions counted since the last
// ArmWriteFault (or since the start).
std::int64_t WritesCounted();
// Whether the armed fault has failed its call.
bool WriteFaultFired();

// A statement the database refuses for a reason of its own rather than the
// disk's: the `n`-th statement from now that writes (a data set's or a
// query's statement that changes the database, or a text run by
// ExecuteDirect) is refused as SQLite refuses one for the result code `code`
// (SQLITE_BUSY, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_CONSTRAINT...): it is
// not run and fails with SQLite's text for that code. 0 refuses none and
// only counts. Starts a new count either way.
void ArmStatementRefusal(std::int64_t n, int code);
// The statements that write, counted since the last ArmStatementRefusal.
std::int64_t WritingStatementsCounted();
// Counts one statement that writes, about to run: the result code to refuse
// it with, 0 when it runs.
int StatementRefusal();

// What a stopping point does to the disk, for a test that models what a
// power cut keeps: a change (a write, a truncation, a rename, a link, a
// deletion) or a sync of a file's data or of a folder's names.
enum class TFileStepKind { Change, FileSync, FolderSync };
// Told of every stopping point right before its step is made, with its kind
// and the file or folder a sync is for (empty for a change); `stopping` when
// the process ends there (the step is then not made). Also told of the
// folder syncs SQLite makes within another call. Not called while none is
// set.
using TFileStepObserver = void (*)(TFileStepKind kind, const std::string& path, bool stopping);
void SetFileStepObserver(TFileStepObserver observer);

// The exit status of a process ended by an armed stop.
inline constexpr int kStoppedExitStatus = 86;
// Makes the process end at once (no destructor, no buffer flushed) right
// before the `n`-th stopping point from now (1: the next one); 0 disarms.
// Starts a new count either way.
void ArmStop(std::int64_t n);
// The stopping points passed since the last ArmStop (or since the start).
std::int64_t StopPointsCounted();
// One of the program's own steps on a file is about to be made: a change,
// or the sync of the file or folder `path`. 0 when the step goes ahead;
// the system's error number to fail it with when a test refused it
// (ArmStepRefusal): the caller then does not make the step and fails as
// the system would have.
int FileStep(TFileStepKind kind = TFileStepKind::Change, const std::string& path = {});
// Makes the `n`-th stopping point from now (1: the next one) answer the
// error `error` (EIO, ENOSPC, EROFS...) where the program's own step checks
// FileStep's answer; 0 disarms. Starts a new count either way.
void ArmStepRefusal(std::int64_t n, int error);
// Whether the armed step refusal has been answered.
bool StepRefusalFired();
