// DllPlosk's parts shared between its files: the plant node's data sheet and
// its variables. The plant node's record is the current plant's row of
// Impianti, which the host finds by the plant code alone.
#pragma once

#include <span>

#include "plugins/frame/PluginFrame.h"

class TTreeNode;

// The plant node's class identifier and model word.
inline constexpr char kPlantClass[] = "PLANT";

// Fills the node's shared data sheet; false, with the sheet untouched, when
// the plant's row is missing.
bool BuildPlantDataSheet(TTreeNode* node);

// The plant node's variables, in the order GetData tests them.
std::span<const TVariableRow> PlantVariables();
