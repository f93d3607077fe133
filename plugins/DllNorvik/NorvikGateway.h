// The IP gateway's own parts, shared by the units of DllNorvik: its class
// identifier, the fields of its Norvik row and their captions, the four text
// checks of its data sheet, and the handlers its event table calls. A gateway
// stands under the plant node or the main grouping node; it is no bus device
// and owns no call address. The main program's connection code reads its row
// and its variables by caption to find and set up the gateway.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TTreeNode;
struct TVariableRow;

namespace norvik {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "Norvik";
// The classes a gateway may stand under.
inline constexpr char kPlantClass[] = "PLANT";
inline constexpr char kMainClass[] = "MAIN";

// Fields of the gateway's Norvik row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldPassword[] = "CfgMaintenancePassword";
inline constexpr char kFieldInternalIp[] = "CfgInternalIP";
inline constexpr char kFieldInternalNetMask[] = "CfgInternalNetMask";
inline constexpr char kFieldInternalGateway[] = "CfgInternalGateway";
inline constexpr char kFieldInternalPort[] = "CfgInternalPort";
inline constexpr char kFieldInternalMac[] = "CfgInternalMacAddress";
inline constexpr char kFieldExternalIp[] = "CfgExternalIP";
inline constexpr char kFieldExternalNetMask[] = "CfgExternalNetMask";
inline constexpr char kFieldExternalGateway[] = "CfgExternalGateway";
inline constexpr char kFieldExternalPort[] = "CfgExternalPort";
inline constexpr char kFieldExternalMac[] = "CfgExternalMacAddress";
inline constexpr char kFieldLine1[] = "CfgLine1";
inline constexpr char kFieldDefaultDoorOpen[] = "CfgDefDoorOpen";

// Captions (English; compared and shown translated).
inline constexpr char kPasswordCaption[] = "Password";
inline constexpr char kInternalIpCaption[] = "Internal IP";
inline constexpr char kInternalNetMaskCaption[] = "Internal netmask";
inline constexpr char kInternalGatewayCaption[] = "Internal default gateway";
inline constexpr char kInternalPortCaption[] = "Internal port number";
inline constexpr char kMacCaption[] = "MAC Address";
inline constexpr char kExternalIpCaption[] = "External IP";
inline constexpr char kNewExternalIpCaption[] = "New external IP";
inline constexpr char kExternalNetMaskCaption[] = "External netmask";
inline constexpr char kExternalGatewayCaption[] = "External default gateway";
inline constexpr char kExternalPortCaption[] = "External port number";
inline constexpr char kExternalMacCaption[] = "External network card SN";
inline constexpr char kLine1Caption[] = "Audio/Video line 1";
inline constexpr char kLineCaption[] = "Audio/Video line";
inline constexpr char kDefaultDoorOpenCaption[] = "Default door open";

// The setting that holds the maintenance password a new gateway receives,
// and its default.
inline constexpr char kPasswordSetting[] = "GatewayMaintenancePassword";
inline constexpr char kPasswordDefault[] = "tulipcrate";

// The text checks of the data sheet. A host name is a letter, then letters,
// digits or dashes, ending in a letter or digit. An address is empty or four
// decimal parts 0..255 joined by "."; a hardware address is empty or six
// hexadecimal parts 0..FF joined by ":". A port is empty or 0..65535.
bool IsValidHostName(const std::string& text);
bool IsValidIpAddress(const std::string& text);
bool IsValidPort(const std::string& text);
bool IsValidMacAddress(const std::string& text);

// The data sheet of the gateway: true when its row was found.
bool BuildDataSheet(TTreeNode* node);
// The check of the edited sheet: false, after the message of the first
// wrong value, keeps the sheet open.
bool ValidateDataSheet(TTreeNode* node);

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The gateway's variables in the order the frame tests them (NorvikVariables.cpp).
std::span<const TVariableRow> GatewayVariables();

}  // namespace norvik
