// The service-pin dialog's data module.
#include "corvida/sync/form/DatMdlWaitServicePin.h"

// Points the table at its database and keeps the global pointer from outliving the module it
// refers to.
TDatMdlWaitServicePin* DatMdlWaitServicePin = nullptr;

TDatMdlWaitServicePin::TDatMdlWaitServicePin() : TblTipiDispositivo("TipiDispositivo", "Ostrel") {}

TDatMdlWaitServicePin::~TDatMdlWaitServicePin() {
  if (DatMdlWaitServicePin == this) DatMdlWaitServicePin = nullptr;
}
