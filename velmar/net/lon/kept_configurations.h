// The configurations of panels under upgrade, kept safe before the panel is
// touched: loading firmware wipes a panel's configuration, and an upgrade
// that stops half-way must still be able to give it back, after a Restart
// and after the tool itself was closed. Each configuration is kept in
// memory for the run of the tool and in a file named after the panel in a
// folder (the installer's data folder), with when and where it was kept; it
// goes when the upgrade that kept it ends well, and that upgrade does not
// end before it is gone.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace net {
namespace lon {

// A panel's configuration as the tool reads and writes it: the description
// text and the model's records, byte for byte as carried on the wire.
struct panel_configuration_t {
  std::string kind;  // the configuration handler kind: "Velmar" or "Velmaro"
  std::string description;
  std::vector<std::vector<std::uint8_t>> records;

  friend bool operator==(const panel_configuration_t&, const panel_configuration_t&) = default;
};

// Where and when a configuration was kept, as its file tells: for the
// installer's question over it, and to know a file copied from elsewhere.
// A file kept before these were written tells none of them (all empty).
struct kept_origin_t {
  std::string date;     // local time it was kept: "YYYY-MM-DD HH:MM"
  std::string account;  // who kept it: "<account>@<computer>"
  std::string id;       // the file's own: 16 hex digits

  friend bool operator==(const kept_origin_t&, const kept_origin_t&) = default;
};

// What a kept file holds: the panel it was kept for (named by its 12-digit
// neuron id), the configuration and where it came from.
struct kept_file_t {
  std::string panel;
  panel_configuration_t configuration;
  kept_origin_t origin = {};  // none: the file tells no origin

  friend bool operator==(const kept_file_t&, const kept_file_t&) = default;
};

// The text of a kept file: a line that says what it is, then one line for
// each field, a checksum line over every line before it, and an end line.
std::string kept_file_text(const kept_file_t& file);
// The kept file a text holds; nothing when it is not whole and well formed
// or its checksum line disagrees with it. Line ends of CR LF and a leading
// byte-order mark (what a copy between computers may make) read as the
// same file, and so does a file kept before files had a checksum line.
std::optional<kept_file_t> kept_file_from_text(const std::string& text);

class kept_configurations_t {
 public:
  // Kept in `folder` (made when first needed); an empty folder keeps them
  // in memory only. The side files of kept files whose write was stopped
  // (their writer gone) are removed.
  explicit kept_configurations_t(std::wstring folder = {});

  // The installer's data folder for the tool: $XDG_DATA_HOME/velmar, or
  // ~/.local/share/velmar.
  static std::wstring data_folder();

  // Keeps the configuration of the panel (named by its 12-digit neuron id):
  // in its file, written whole under a name of its own, synced, renamed over
  // the file and its folder synced; then in memory. Its origin is this
  // account now, unless the same configuration is kept for the panel
  // already (a Restart that gives it back), whose origin stays. Raises
  // "Cannot keep the configuration of the panel in <%1>: %2" when the file
  // cannot be written; nothing is kept then, and the panel must not be
  // touched.
  void keep(const std::string& panel, const panel_configuration_t& configuration);
  // The configuration kept for the panel: from memory, else from its file.
  // Raises "The configuration kept for the panel in <%1> cannot be read:
  // %2" when reading the file fails (a folder in its place included), "The
  // configuration kept for the panel in <%1> is damaged" when it is not
  // whole and well formed, and "The file <%1> holds the configuration kept
  // for another panel (%2), not for this one (%3)", and "The configuration
  // kept for the panel in <%1>, a copy of one kept on %2 by %3, was given
  // back to the panel here on %4 already" when a copied file comes again.
  std::optional<panel_configuration_t> find(const std::string& panel);
  // Where the configuration kept for the panel (found or kept before) came
  // from; nothing when none is known.
  std::optional<kept_origin_t> origin(const std::string& panel) const;
  // Whether a configuration of that origin was kept on another computer or
  // account (a copy), as far as its file tells.
  static bool copied(const kept_origin_t& origin);
  // This account as an origin names it: "<account>@<computer>".
  static std::string this_account();
  // The name a kept file is set aside under: its own with ".set-aside-<n>",
  // the first n free.
  std::wstring set_aside_name(const std::string& panel) const;
  // The panel's kept files set aside before, in the order of their names'
  // numbers.
  std::vector<std::wstring> set_aside_files(const std::string& panel) const;
  // Renames the panel's kept file to `name` (never over another file),
  // syncs the folder and forgets the configuration. Raises "Cannot set
  // aside the configuration kept for the panel in <%1>: %2".
  void set_aside(const std::string& panel, const std::wstring& name);
  // Whether a configuration is kept for the panel, or for any panel: in
  // memory or as a file, whole or not.
  bool holds(const std::string& panel) const;
  bool holds_any() const;
  // Settles the panel's configuration once the panel holds it: a copied
  // file's id is noted first in the folder's list of copies given back
  // (so that the same copy is never offered again), then the file is
  // removed and its folder synced, and the configuration forgotten. Raises
  // "Cannot note in <%1> that the configuration kept in <%2> was given
  // back: %3" or "Cannot remove the configuration kept for the panel in
  // <%1>: %2"; the configuration stays kept then.
  void forget(const std::string& panel);

  // The file of the panel: <folder>/panel-<neuron id>.cfg.
  std::wstring file_of(const std::string& panel) const;
  // The list of copies given back: <folder>/given-back.lst, a line for
  // each ("<id> <panel> <date>"), the latest few hundred.
  std::wstring given_back_list() const;
  const std::wstring& folder() const { return folder_; }

 private:
  void remove_side_files() const;
  // The line of the list of copies given back for the id, or "".
  std::string given_back(const std::string& id) const;

  struct kept_t {
    panel_configuration_t configuration;
    kept_origin_t origin;
  };

  const std::wstring folder_;
  mutable std::mutex mutex_;
  std::map<std::string, kept_t> memory_;
};

}  // namespace lon
}  // namespace net
