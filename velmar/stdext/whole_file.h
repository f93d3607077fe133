// Writing a file whole: the text goes to a new file of its own name beside
// the target, created exclusively and never through a link, synced, and
// renamed over the target only once it is complete. A write that fails
// half-way leaves the target as it was, and removes only what it created.
#pragma once

#include <string>

namespace stdext {

// What write_whole_file returns when the file took its name but its folder
// could not be synced: the new name may not outlive a power cut.
constexpr int kFolderNotSynced = -1;

// Writes `text` as the file `target` (UTF-8 path) with the permissions
// `mode` (before the umask). Returns 0; the errno of the step that failed
// (the target is then untouched); or kFolderNotSynced.
int write_whole_file(const std::string& target, const std::string& text, unsigned mode = 0644);

// Syncs the folder that holds `file` (UTF-8 path), so that a rename or an
// unlink in it outlives a power cut. Returns 0 or the errno.
int sync_folder_of(const std::string& file);

}  // namespace stdext
