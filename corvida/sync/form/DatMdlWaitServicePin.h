// The service-pin dialog's data module: the device-type table through which
// the dialog finds the type that fits a physical identifier. The dialog
// makes it into the global pointer when it opens and destroys it when it
// closes. GUI thread only.
#pragma once

#include "platform/data/DataSet.h"

class TDatMdlWaitServicePin {
 public:
  // TblTipiDispositivo: "TipiDispositivo" of the database "Ostrel" in the
  // session "Default"; closed until the dialog opens it.
  TDatMdlWaitServicePin();
  // Clears DatMdlWaitServicePin when it points to this module.
  ~TDatMdlWaitServicePin();
  TDatMdlWaitServicePin(const TDatMdlWaitServicePin&) = delete;
  TDatMdlWaitServicePin& operator=(const TDatMdlWaitServicePin&) = delete;

  TTable TblTipiDispositivo;
};

// The module while the service-pin dialog holds one; null otherwise.
extern TDatMdlWaitServicePin* DatMdlWaitServicePin;
