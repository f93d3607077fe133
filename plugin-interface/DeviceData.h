// The data-sheet objects as the plug-ins see them: TDeviceData and
// TDeviceVariable live in the platform library, which both sides link.
#pragma once

#include "platform/datasheet/AccessLevel.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/datasheet/VariableKind.h"
