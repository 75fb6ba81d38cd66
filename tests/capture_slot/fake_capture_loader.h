// Registers the scripted capture component of the build folder under the capture ProgID and finds
// its entry points (the newest instance, the live count). Once per process.
#pragma once

#include "fake_capture.h"
#include "test_env.h"

#include "automation/component.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

struct FakeCaptureLibrary {
    FakeCaptureLatestFn latest = nullptr;
    FakeCaptureLiveCountFn liveCount = nullptr;
};

inline const FakeCaptureLibrary& fakeCaptureLibrary()
{
    static FakeCaptureLibrary lib = [] {
        FakeCaptureLibrary l;
        const std::string path = (testenv::binDir() + QStringLiteral("/fake_pagegrab.so")).toStdString();
        automation::CreateError why;
        EXPECT_EQ(automation::registerLibrary(path, &why), automation::S_OK) << why.message;
        // The registry keeps the library loaded; this only finds it again.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr);
        if (handle) {
            l.latest = reinterpret_cast<FakeCaptureLatestFn>(::dlsym(handle, "fakeCaptureLatest"));
            l.liveCount = reinterpret_cast<FakeCaptureLiveCountFn>(::dlsym(handle, "fakeCaptureLiveCount"));
        }
        return l;
    }();
    return lib;
}
