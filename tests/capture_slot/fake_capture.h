// A scripted stand-in for the page capture component, registered under the same ProgID in a
// test's private registry: the test fires its events and sets its results, and reads the calls
// it received.
#pragma once

#include "automation/variant.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct FakeCall {
    automation::DispId id;
    std::vector<automation::Variant> args;
};

class FakeCaptureControl {
public:
    virtual void fireProgress(int percent) = 0;
    virtual void fireStatus(const QString& text, int code) = 0;
    virtual void setErrorCode(int code) = 0;
    virtual void setImage(const QByteArray& bytes) = 0;
    /// Makes the byte getters fail (a failing HRESULT) instead of answering.
    virtual void setBytesFail(bool fail) = 0;
    virtual const std::vector<FakeCall>& calls() const = 0;

protected:
    ~FakeCaptureControl() = default;
};

/// Exported by the fake library: the newest live instance (null when none) and the live count.
extern "C" {
using FakeCaptureLatestFn = FakeCaptureControl* (*)();
using FakeCaptureLiveCountFn = int (*)();
}
