// The device-text rule: conversion to and from the device's code page, the
// description's flag bit and its padding.
#include "plugins/frame/DeviceTexts.h"

#include "platform/CodePages.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/PluginFrame.h"

namespace {

constexpr unsigned char kFlagBit = 0x80;

bool HoldsText(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size() && text[i] != '\0'; ++i) {
    if (text[i] != ' ') return true;
  }
  return false;
}

}  // namespace

std::string TextForDevice(const std::string& text) {
  TMainInterface* main = MainInterface();
  return main ? main->ConvertToDeviceCodePage(text) : text;
}

std::string DescriptionFromDevice(const std::string& deviceText) {
  std::string text = deviceText;
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text[0]);
    if (first != kFlagBit || !HoldsText(text, 1)) text[0] = static_cast<char>(first & ~kFlagBit);
  }
  text = text.substr(0, text.find('\0'));
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  text = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  TMainInterface* main = MainInterface();
  return main ? main->ConvertFromDeviceCodePage(text) : text;
}

void SetNodeTextFromDevice(TTreeNode* node, const std::string& description) {
  if (!node || description.empty()) return;
  // The installer's name as the device holds it: cut to the field, a blank
  // before a non-ASCII first letter, "?" for what the code page lacks.
  if (DescriptionFromDevice(DeviceDescriptionField(node->Text())) == description) return;
  node->SetText(description);
}

bool DescriptionHeld(const std::string& target, const std::string& sent, const std::string& read) {
  return HeldAsSent(target, "Description", DescriptionFromDevice(DeviceDescriptionField(sent)), read);
}
