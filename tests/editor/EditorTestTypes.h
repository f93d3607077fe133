// The device types the editor tests register with the host harness: classes
// served by the editor's test plug-in DllEditorTest, each with the icon of
// its class name and its rows in the TestDevice table.
#pragma once

#include <string>

#include "tests/support/host/HostHarness.h"

// The type `programId` ("<programId> device") in libDllEditorTest.so, loaded
// in `loadOrder`, with the icon "<programId>.svg".
inline THarnessDeviceType EditorType(const std::string& programId, int loadOrder = 1000) {
  THarnessDeviceType type;
  type.ProgramId = programId;
  type.Description = programId + " device";
  type.DataTable = "TestDevice";
  type.LoadOrder = loadOrder;
  type.Object = "libDllEditorTest.so";
  type.Icon = programId + ".svg";
  return type;
}
