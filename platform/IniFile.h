// Reading and writing single keys of a Windows-form "ini" file: "[Section]"
// lines, "key=value" lines, section and key names compared without regard to
// letter case, CRLF or LF line ends. A write changes one line and keeps every
// other line (other sections, comments, blank lines) as it stands.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The value of `key` in `section` of the file at `path`: the text after the
// first "=" of the first matching line of the first matching section, with
// blanks around it removed and one pair of enclosing quotes (" or ') dropped.
// "" when the file, the section or the key is missing or the file is unreadable.
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key);

// Writes key=value into `section` of the file at `path`, creating the file,
// the section or the key as needed. The new text goes to a temporary file in
// the same folder that then replaces the original, so a failure leaves the
// file as it was. Returns false, with a message naming the file and the reason
// in *error (when given), when the file cannot be read or written, is
// read-only, or when the key or value would break the file's form (an empty
// key, a key holding "=" or "[", a line end or a zero byte in either).
bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value, std::string* error = nullptr);
// Writes every key=value of `values` into `section` of the file at `path`
// as one change: one new copy of the file replaces the original (synced,
// renamed, its folder synced), so a failure, a stop or a power cut leaves
// all of them or none. The file is read, changed and replaced under its lock
// between programs (an advisory lock on the hidden file ".<name>.lock"
// beside it), so that a write of another program in between is read and
// kept, never lost. The same refusals as WriteIniValue, for any of them,
// write nothing; so does a lock file that cannot be made.
bool WriteIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values,
                    std::string* error = nullptr);
