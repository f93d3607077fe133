// The handler of a device that owns one call address kept in its row (the
// field its library names as TPluginParameters::AddressField): the new
// address a renumbering gives it.
#pragma once

#include <cstdint>

class TTreeNode;

// evRenumberingSetNewAddressVyr, record TRenumberingSetNewAddressRecord:
// when the device's row is found, the record's Address and the row's address
// field become the new address, AddressLoaded 1, and the node's state
// changes by nscModified. Nothing without the row. Answers 0.
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
