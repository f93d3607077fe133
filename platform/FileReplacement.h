// A file the program writes in another file's place (an export, a copy):
// made new and exclusively, under a name nobody else uses (within the
// system's limit of a name's length), in the target's folder, and renamed
// over the target only once it is whole. Nothing it did not make is
// followed, truncated or deleted: a target that exists must be a regular
// file the installer may write (a read-only file, a link, a device, a pipe
// or a folder is refused), and the new file is renamed or removed only while
// its name still holds the file this object made. Whether to replace a file
// that exists is the installer's to say first (ConfirmReplacement). One
// thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class TFileReplacement {
 public:
  TFileReplacement() = default;
  // Removes the new file when it was not put in place.
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // Makes the new file beside `target` (it keeps the target's permissions
  // when there is one). False with `reason` (translated, without the
  // target's name) when the target is not a regular file the installer may
  // write, or no file can be made in its folder (the reason then names the
  // folder).
  bool Open(const std::string& target, std::string& reason);
  // Appends `size` bytes; false from the first failed write on.
  bool Write(const void* data, std::size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Puts the new file on the disk and in the target's place, so that a
  // power cut leaves the old file or the new one under the name (the file
  // synced, renamed, its folder synced). False with `reason` when any write
  // failed, the target has meanwhile become something other than a regular
  // file, or the rename failed: the target is then as it was and the new
  // file is gone; also false when the folder could not be synced after the
  // rename (PartialPath() is then empty: the new file holds the name).
  bool Commit(std::string& reason);

  // The new file's name while it exists; empty otherwise.
  const std::string& PartialPath() const { return partial_; }

 private:
  // Whether the name `partial_` still holds the file this object made.
  bool StillOurs() const;
  void Discard();

  std::string target_;
  std::string partial_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int writeError_ = 0;
};

// Why `path` may not be replaced: empty when it does not exist or is a
// regular file the installer may write; otherwise the translated reason (a
// read-only file, a link, a folder, a device or another kind of file), or the
// system's text when it cannot be looked at.
std::string ReplaceableFileProblem(const std::string& path);

// Whether the installer lets the program write `path`: true at once when
// nothing is there; otherwise the installer is asked, in a box that names
// the file, whether to replace it, and his answer is the result.
bool ConfirmReplacement(const std::string& path);

// Makes the names made, renamed or removed in the folder that holds `path`
// last through a power cut (the folder synced). False, errno set, when the
// system refuses.
bool SyncFolderOf(const std::string& path);
// Gives the whole file `from` the name `to` (replacing what `to` held) so
// that a power cut leaves either the old or the new file under it: the
// file's data synced first, then the rename, then the folder. False, errno
// set, when a step fails; `to` is then as it was unless the rename itself
// was made.
bool RenameDurably(const std::string& from, const std::string& to);

// The name of the new file made beside `target`: the target's name, a dot,
// `suffix` and ".partial", the target's part cut (never inside a character
// of several bytes) so that the name stays within `longest` bytes.
std::string PartialName(const std::string& target, const std::string& suffix, std::size_t longest);
// Whether the file name `name` (no folder) is one PartialName makes with a
// suffix of six letters or digits, as new files beside a target are named
// (TFileReplacement, and the extraction of archives); `target` is then the
// target's file name (as far as it was kept).
bool IsPartialName(const std::string& name, std::string& target);
