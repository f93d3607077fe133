// The dataset layer's writes to disk, counted, and the way a test makes one of
// them fail. Every connection the layer opens reaches its files through a
// thin SQLite VFS that hands each call to the system's own and counts every
// write, truncation, sync and file deletion (the last is the commit point of
// a rollback journal). A test arms one fault at the n-th of these from now
// on: that one call fails, a write as a full disk, the others as an I/O error
// of their kind, and every other call goes through. Nothing is ever failed
// unless a test arms it. GUI thread only: the counter is not guarded.
#pragma once

#include <cstdint>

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
