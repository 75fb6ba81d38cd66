// Shared helpers of the batch tests.
#include "batch_support.h"

#include "test_env.h"

#include "automation/client.h"
#include "automation/component.h"
#include "pagegrab_typelib.h"

#include <gtest/gtest.h>

namespace batchtest {

using namespace automation;

int32_t MapValues::number(std::string_view key) const
{
    // Missing keys read as 0, so a stored 0 and an absent key look the same to callers.
    auto it = numbers.find(key);
    return it == numbers.end() ? 0 : it->second;
}

QString MapValues::text(std::string_view key) const
{
    // Missing keys give a null QString, so an unset text reads as "".
    auto it = texts.find(key);
    return it == texts.end() ? QString() : it->second;
}

namespace {
std::string fakeLibrary()
{
    // The scripted library sits beside the test binaries, so registering and unregistering always
    // name the same file.
    return (testenv::binDir() + "/tavrine_fake_pagegrab.so").toStdString();
}
} // namespace

void registerFakeCapture()
{
    // ASSERT_EQ in a void helper only returns from this helper on failure; the calling test keeps
    // running unless it checks HasFatalFailure.
    CreateError why;
    ASSERT_EQ(registerLibrary(fakeLibrary(), &why), S_OK) << why.message;
}

void unregisterFakeCapture()
{
    CreateError why;
    ASSERT_EQ(unregisterLibrary(fakeLibrary(), &why), S_OK) << why.message;
}

QString fakeCaptureLog()
{
    // Each call makes a new object under the capture ProgID, so it reaches whatever component is
    // registered at that moment.
    Dispatch d = Dispatch::create(typelib::pagegrab::kProgId);
    return d.get(0x7001).toQString();
}

void clearFakeCaptureLog()
{
    Dispatch d = Dispatch::create(typelib::pagegrab::kProgId);
    d.call(0x7002);
}

void releaseHeldCaptures()
{
    Dispatch d = Dispatch::create(typelib::pagegrab::kProgId);
    d.call(0x7003);
}

QString fakeFreeImagePath()
{
    return testenv::binDir() + "/fake_freeimage_full.so";
}

std::string describe(const Variant& v)
{
    std::string type;
    switch (v.type()) {
    case VarType::I2:
        type = "I2";
        break;
    case VarType::I4:
        type = "I4";
        break;
    case VarType::R4:
        type = "R4";
        break;
    case VarType::R8:
        type = "R8";
        break;
    case VarType::Bool:
        type = "Bool";
        break;
    case VarType::Bstr:
        type = "Bstr";
        break;
    case VarType::Dispatch:
        // Objects and empty values return a bare type name with no text; other kinds pair type and
        // text, e.g. an I4 of 8 gives "I4:8".
        return "Object";
    case VarType::Empty:
        return "Empty";
    default:
        type = "Other";
    }
    return type + ":" + v.toString();
}

std::string describe(const std::vector<Variant>& args)
{
    std::string out;
    // Spaces go only between items: two arguments give "I4:8 Bool:True", and no arguments give "".
    for (const Variant& a : args)
        out += (out.empty() ? "" : " ") + describe(a);
    return out;
}

} // namespace batchtest
