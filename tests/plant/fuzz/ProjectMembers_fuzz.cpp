// Fuzz target: the project archive's member reader and header keys must end
// on any input, never read outside it, and keep their promises: members are
// read whole only within the size bound, a key's value never runs past its
// line, and the statements of the data member put back together with their
// separators give the member again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "corvida/plant/ProjectArchive.h"
#include "corvida/plant/ProjectMembers.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckHeader(const std::string& header) {
  for (const char* key : {"Version=", "Creator=", "Project="}) {
    const std::string value = HeaderValue(header, key);
    Check(value.find("\r\n") == std::string::npos);
    if (!value.empty()) Check(header.find(key + value) != std::string::npos);
    if (header.find(key) == std::string::npos) Check(value.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  CheckHeader(text);

  TProjectMembers members;
  std::string error;
  const bool read = ReadProjectMembers(text.data(), text.size(),
                                       {"ProjectInfo.txt", "ProjectData.sql", "ProjectNotes.txt"}, members, error);
  if (!read) {
    Check(!error.empty());
    return 0;
  }
  for (const auto& [name, member] : members.Texts) {
    Check(member.size() <= kMaxArchiveTextSize);
    Check(members.Counts[name] >= 1);
  }
  CheckHeader(members.Text("ProjectInfo.txt"));

  const std::string& statements = members.Text("ProjectData.sql");
  TSqlTextStatements source(statements, kProjectStatementSeparator);
  std::string joined;
  int count = 0;
  for (std::string_view statement; source.Next(statement);) {
    Check(source.Number() == ++count);
    Check(statement.find(kProjectStatementSeparator) == std::string_view::npos);
    joined += statement;
    joined += kProjectStatementSeparator;
  }
  Check(joined.size() >= statements.size() && joined.compare(0, statements.size(), statements) == 0);
  return 0;
}
