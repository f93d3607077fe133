// A change of one plant's notes file that goes with a change of the plant
// database, so that the two hold the old state together or the new state
// together. The new notes are written beside their file first; right before
// the database commits, the change is put in place (the new file renamed
// over the notes, or the notes taken away) while the file as it was is kept
// aside under a name of its own; once the commit went through the kept file
// is dropped, and when the commit fails (the object goes without Keep) the
// kept file is put back, or the new one taken away when there was none.
// Nothing this object did not make is followed, truncated or deleted. GUI
// thread only.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

class TFileReplacement;

class TPlantNotesChange {
 public:
  // The change of the notes file `path`; nothing is staged yet.
  explicit TPlantNotesChange(std::string path);
  // Undoes an applied change that was not kept.
  ~TPlantNotesChange();
  TPlantNotesChange(const TPlantNotesChange&) = delete;
  TPlantNotesChange& operator=(const TPlantNotesChange&) = delete;

  // Stages new notes: `content` written whole into a new file beside the
  // notes. False with `reason` (naming the file) when it cannot be written.
  bool Replace(const std::string& content, std::string& reason);
  // Stages the removal of the notes file (nothing happens when there is none).
  void Remove();
  // Puts the staged change in place, keeping the old file aside. False with
  // `reason` (naming the file) when that cannot be done; nothing is changed
  // then. Nothing to do, and true, when nothing was staged.
  bool Apply(std::string& reason);
  // The database committed: the kept file goes for good.
  void Keep();

 private:
  enum class TStaged { Nothing, Replace, Remove };
  void Restore();

  std::string path_;
  TStaged staged_ = TStaged::Nothing;
  std::unique_ptr<TFileReplacement> replacement_;
  bool applied_ = false;
  std::string aside_;  // the old file kept aside while applied; "" when there was none
  dev_t device_ = 0;   // the file put in place, to take away only that one
  ino_t inode_ = 0;
};
