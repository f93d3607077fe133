// Where the program's files live on this machine: the program's own folder
// (what "beside the program" means), the settings folder and the user's data
// folder. Folders are returned without a final "/".
#pragma once

#include <string>

// The folder of the running executable (from /proc/self/exe); the current
// folder when that link cannot be read.
std::string ProgramFolder();

// The folder of the settings file: $CORVIDA_CONFIG_DIR when set and not empty;
// else the program folder when it is writable; else $XDG_CONFIG_HOME/corvida
// ($HOME/.config/corvida when XDG_CONFIG_HOME is not set). Not created here.
std::string SettingsFolder();

// The user's data folder: $XDG_DATA_HOME/corvida ($HOME/.local/share/corvida
// when XDG_DATA_HOME is not set), created when missing. A folder that cannot
// be created is still returned; writing into it then fails with its reason.
std::string UserDataFolder();
