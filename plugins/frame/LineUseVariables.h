// The "Use Audio/Video line nr. NN" variables of the devices that sit under a
// block controller and keep up to four line numbers in the fields CfgLine1
// to CfgLine4 of their row: a yes or no per line of the controller, mapped
// onto those fields. For the variable tables of the libraries.
#pragma once

#include <string>

#include "plugins/frame/PluginFrame.h"

// The English captions of the four line fields, and the format of the
// line-use names.
inline constexpr const char* kLineCaptions[4] = {"Audio/Video line 1", "Audio/Video line 2",
                                                 "Audio/Video line 3", "Audio/Video line 4"};
inline constexpr const char* kLineFields[4] = {"CfgLine1", "CfgLine2", "CfgLine3", "CfgLine4"};
inline constexpr char kLineUseFormat[] = "Use Audio/Video line nr. %02d";

// True for a name made of the translated format's text before its "%" and
// exactly two more characters.
bool IsLineUseName(const std::string& name);
// "True" when one of the four line fields holds the number written in the
// name's last two characters, else "False".
std::string GetAVLineUse(const TVariableCall& call);
// "True" (any letter case) puts the line number into the first free line
// field unless a field holds it already, anything else clears every field
// that holds it; true when the number is in use or a field was written.
bool SetAVLineUse(const TVariableCall& call, const std::string& value);

// The variable row of the line-use names.
inline constexpr TVariableRow kLineUseRow{.Match = TNameMatch::Custom,
                                          .Name = kLineUseFormat,
                                          .Get = GetAVLineUse,
                                          .Set = SetAVLineUse,
                                          .Matches = IsLineUseName};
