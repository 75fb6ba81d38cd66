// GUID text and result descriptions.
#include "automation/hresult.h"

#include <cstdio>

namespace automation {

// Braced, uppercase hexadecimal. 38 characters plus the terminator fit in 40.
std::string Guid::toString() const
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3, data4[0],
        data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

// Switches on the unsigned bit pattern so the hexadecimal case labels compare as written.
std::string describeResult(HRESULT h)
{
    switch (static_cast<uint32_t>(h)) {
    case 0:
        return "Success";
    case 0x80004001:
        return "Not implemented";
    case 0x80004002:
        return "No such interface supported";
    case 0x80004003:
        return "Invalid pointer";
    case 0x80004004:
        return "Operation aborted";
    case 0x80004005:
        return "Unspecified error";
    case 0x8007000E:
        return "Out of memory";
    case 0x80070057:
        return "Invalid argument";
    case 0x80020003:
        return "Member not found";
    case 0x80020004:
        return "Parameter not found";
    case 0x80020005:
        return "Type mismatch";
    case 0x80020006:
        return "Unknown name";
    case 0x80020009:
        return "Exception occurred";
    case 0x8002000A:
        return "Overflow";
    case 0x8002000E:
        return "Invalid number of parameters";
    case 0x8002000F:
        return "Parameter not optional";
    case 0x80040111:
        return "Class not available";
    case 0x80040154:
        return "Class not registered";
    case 0x800401F3:
        return "Invalid class string";
    case 0x800401F8:
        return "Component library not found";
    case 0x800401F9:
        return "Error in the component library";
    case 0x80040200:
        return "No connection";
    case 0x800A017F:
        return "Set not supported";
    case 0x800A018A:
        return "Get not supported";
    case 0x800A017C:
        return "Invalid property value";
    default:
        break;
    }
    // Unlisted codes become "Error 0x" plus eight hex digits, which is 16 characters and fits in
    // 32.
    char buf[32];
    std::snprintf(buf, sizeof buf, "Error 0x%08X", static_cast<uint32_t>(h));
    return buf;
}

} // namespace automation
