// A change of one plant's notes file that goes with a change of the plant
// database, so that the two hold the old state together or the new state
// together. The new notes are written beside their file first; right before
// the database commits, the change is put in place (the new file renamed
// over the notes, or the notes taken away) while the file as it was is kept
// aside under a name of its own; once the commit went through the kept file
// is dropped, and when the commit fails (the object goes without Keep) the
// kept file is put back, or the new one taken away when there was none.
// A program stopped between the two, or a step that failed, leaves the kept
// file (or a mark beside a new file that had none before it, made before
// that file takes its name) under its name, synced to the disk before the
// change is: that is the record of the unfinished change. Its name carries
// the transaction's commit mark (TDatabase::WriteCommitMark), and the record
// stays until the next open of the database for writing has settled it by
// that mark (SettleInterruptedNotesChanges): the database's own contents say
// whether the change committed, whatever became of its journal.
// Settling holds whichever names link to one file and can itself be stopped
// and made again. Nothing this object did not make is followed, truncated or
// deleted. GUI thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/data/Database.h"

class TFileReplacement;

// Whether `name` is the name of a plant's notes file, "PlantNotes<code>.txt".
bool IsPlantNotesFileName(const std::string& name);

// Settles the notes changes of the database folder `folder` that a program
// left between putting them in place and the end of its commit: a change
// whose mark is not `committedMark`, the database's (its commit did not go
// through), has each kept file take its name back and a new file that had
// none before it go; the committed change's kept files go. New notes a
// stopped program was writing go either way. Run by the database at each
// open that may write. False with `problem` naming the file and the cause
// when a step fails or the folder cannot be listed: what was not settled
// stays for the next open, which then must not go on.
bool SettleInterruptedNotesChanges(const std::string& folder, std::int64_t committedMark,
                                   std::string& problem);

// Whether an open that may not write can show the notes of `folder` as they
// are: false with `problem` naming the notes when a change left its records
// there, which only a writing open settles.
bool NotesChangeUnsettled(const std::string& folder, std::string& problem);

// The records of notes changes in `folder` that a database state whose
// commit mark is `committedMark` does not account for (changes put in place
// that did not commit in it, or a folder that cannot be listed), joined by
// ", "; "" when the notes there go with that state.
std::string NotesChangesBeyond(const std::string& folder, std::int64_t committedMark);

class TPlantNotesChange : public TCommitCompanion {
 public:
  // The change of the notes file `path` of the database `database`, which
  // must stay open while the change is staged; nothing is staged yet.
  TPlantNotesChange(TDatabase& database, std::string path);
  // Undoes an applied change that was not kept.
  ~TPlantNotesChange() override;
  TPlantNotesChange(const TPlantNotesChange&) = delete;
  TPlantNotesChange& operator=(const TPlantNotesChange&) = delete;

  // Stages new notes: `content` written whole into a new file beside the
  // notes. False with `reason` (naming the file) when it cannot be written.
  bool Replace(const std::string& content, std::string& reason);
  // Stages the removal of the notes file (nothing happens when there is none).
  void Remove();
  // Puts the staged change in place inside the database's open transaction,
  // keeping the old file aside: writes the transaction's commit mark first.
  // False with `reason` (naming the file) when that cannot be done, or while
  // an earlier change of the folder's notes was not settled (its records are
  // named); nothing is changed then. Nothing to do, and true, when nothing
  // was staged.
  bool Apply(std::string& reason) override;
  // The database committed: the kept file goes for good.
  void Keep() override;
  // The database did not commit: the notes are back as they were. False with
  // `reason` naming the file when they could not be put back; the record of
  // the change then stays for the next open.
  bool Undo(std::string& reason) override;

 private:
  enum class TStaged { Nothing, Replace, Remove };

  TDatabase& database_;
  std::string path_;
  TStaged staged_ = TStaged::Nothing;
  std::unique_ptr<TFileReplacement> replacement_;
  bool applied_ = false;
  std::string aside_;  // the old file kept aside while applied; "" when there was none
  std::string mark_;   // beside a new file that had none before it, while applied
  dev_t device_ = 0;   // the file put in place, to take away only that one
  ino_t inode_ = 0;
};
