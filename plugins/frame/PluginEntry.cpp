// The library entry of every plug-in: makes the one interface object when the
// library is loaded (writing the load banner), hands it out through the
// export `_GetDeviceInterface`, and deletes it when the library is unloaded
// or the process ends. The host has cleared the object's `Main` and stopped
// using it before either happens.
#include <new>
#include <string>

#include "platform/DebugOutput.h"
#include "plugins/frame/PluginFrame.h"

namespace {

TPluginFrame* g_interface = nullptr;

__attribute__((constructor)) void AttachLibrary() {
  try {
    const TPluginParameters& parameters = PluginParameters();
    DebugOutput(("DLL" + std::string(parameters.ModelWord) + " loaded").c_str());
    // A failed allocation leaves the pointer null: the host then keeps the
    // device type without a plug-in.
    g_interface = new (std::nothrow) TPluginFrame(parameters);
  } catch (...) {
    g_interface = nullptr;
  }
}

__attribute__((destructor)) void DetachLibrary() {
  delete g_interface;
  g_interface = nullptr;
}

}  // namespace

TPluginFrame* PluginInterface() { return g_interface; }

TMainInterface* MainInterface() { return g_interface ? g_interface->Main : nullptr; }

extern "C" __attribute__((visibility("default"))) TDeviceInterface* _GetDeviceInterface() {
  return g_interface;
}
