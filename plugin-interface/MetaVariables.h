// The "$$" meta variables: names the host asks of a node's plug-in through
// GetData (and, for some, writes through SetData). Plug-ins answer truth
// values with "TRUE" or the empty text. Names compare exactly, with case.
#pragma once

inline constexpr char kMetaPhysicalId[] = "$$PhysicalId";
inline constexpr char kMetaIsPhysical[] = "$$IsPhysical";
inline constexpr char kMetaState[] = "$$State";
inline constexpr char kMetaClassId[] = "$$ClassId";
inline constexpr char kMetaDescription[] = "$$Description";
inline constexpr char kMetaNetworkType[] = "$$NetworkType";
inline constexpr char kMetaIsSequenced[] = "$$IsSequenced";
inline constexpr char kMetaIsMultipable[] = "$$IsMultipable";
inline constexpr char kMetaMultipleCopiesPrompt[] = "$$MultipleCopiesPrompt";
inline constexpr char kMetaAskSubnode[] = "$$AskSubnode";
inline constexpr char kMetaSubnodePrompt[] = "$$SubnodePrompt";
inline constexpr char kMetaInsertWizard[] = "$$InsertWizard";
inline constexpr char kMetaRequiredAddresses[] = "$$RequiredAddresses";
inline constexpr char kMetaOwnAddresses[] = "$$OwnAddresses";
inline constexpr char kMetaAddressVyr[] = "$$AddressVyr";
inline constexpr char kMetaSubnet[] = "$$Subnet";
inline constexpr char kMetaNode[] = "$$Node";
inline constexpr char kMetaAVLines[] = "$$AVLines";
inline constexpr char kMetaDeviceAddressVyr[] = "$$DeviceAddressVyr";
inline constexpr char kMetaSW[] = "$$SW";
inline constexpr char kMetaActiveAddressVyrList[] = "$$ActiveAddressVyrList";

// Every name above, in the order in which a plug-in's GetData tests them.
inline constexpr const char* kMetaVariableNames[] = {
    kMetaPhysicalId,
    kMetaIsPhysical,
    kMetaState,
    kMetaClassId,
    kMetaDescription,
    kMetaNetworkType,
    kMetaIsSequenced,
    kMetaIsMultipable,
    kMetaMultipleCopiesPrompt,
    kMetaAskSubnode,
    kMetaSubnodePrompt,
    kMetaInsertWizard,
    kMetaRequiredAddresses,
    kMetaOwnAddresses,
    kMetaAddressVyr,
    kMetaSubnet,
    kMetaNode,
    kMetaAVLines,
    kMetaDeviceAddressVyr,
    kMetaSW,
    kMetaActiveAddressVyrList,
};

// The truth value "true" of the "$$" answers (false is the empty text).
inline constexpr char kMetaTrue[] = "TRUE";

// Answers of "$$NetworkType" (the empty text: none).
inline constexpr char kNetworkTypeLon[] = "LON";
inline constexpr char kNetworkTypeZq[] = "Zq";
inline constexpr char kNetworkTypeIp[] = "IP";
