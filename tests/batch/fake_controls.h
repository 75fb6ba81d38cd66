// In-process stand-ins for the image processing, picture viewer and thumbnail controls, built on
// the controls' real type tables (so argument counts and types are checked as the real ones check
// them) and recording every call with its arguments exactly as the caller passed them.
#pragma once

#include "automation/dispatch.h"
#include "automation/picture.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace fakes {

/// One call as it arrived: the member, how it was invoked, and the arguments before conversion.
struct Call {
    automation::DispId id;
    uint16_t kind;
    std::vector<automation::Variant> args;
};

class RecordingControl : public automation::DispatchObject {
public:
    automation::HRESULT invoke(automation::DispId id, uint16_t kind, std::span<automation::Variant> args,
        automation::Variant* result, automation::ErrorInfo* error = nullptr, unsigned* argError = nullptr) override;

    const std::vector<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    /// The members called, in order (property puts and gets included).
    std::vector<automation::DispId> ids() const;
    /// Calls of one member.
    std::vector<Call> callsOf(automation::DispId id) const;

    /// Members that fail (E_FAIL with a description) the next `times` calls.
    void failNext(automation::DispId id, int times = 1) { m_failures[id] = times; }
    /// What a member returns when the fake has no behaviour of its own for it (True otherwise).
    void answer(automation::DispId id, automation::Variant value) { m_answers[id] = std::move(value); }

protected:
    RecordingControl(const automation::InterfaceDesc& iface, std::string source)
        : DispatchObject(iface, std::move(source))
    {
    }
    automation::HRESULT invokeMember(const automation::MemberInfo& m, uint16_t kind, automation::CallArgs& args,
        automation::Variant& result) override;
    /// Behaviour of a member; false when the fake has none (the default answer is then used).
    virtual bool behave(const automation::MemberInfo&, uint16_t, automation::CallArgs&, automation::Variant&)
    {
        return false;
    }

private:
    std::vector<Call> m_calls;
    std::map<automation::DispId, int> m_failures;
    std::map<automation::DispId, automation::Variant> m_answers;
};

/// Image processing: keeps the picture it is given and writes it with fi_FileSave.
class FakeMirovex final : public RecordingControl {
public:
    FakeMirovex();
    bool refuseSave = false; ///< fi_FileSave answers False and writes nothing
    automation::ComPtr<automation::Picture> picture;
    automation::ComPtr<automation::Picture> secondary;

protected:
    bool behave(const automation::MemberInfo&, uint16_t, automation::CallArgs&, automation::Variant&) override;
};

/// Picture viewer: loads a file, draws nothing, saves in the format of the member called.
class FakeLumivane final : public RecordingControl {
public:
    FakeLumivane();
    bool refuseLoad = false; ///< LoadImage leaves the viewer empty
    bool refuseSave = false; ///< the save members answer False and write nothing
    QImage image;

protected:
    bool behave(const automation::MemberInfo&, uint16_t, automation::CallArgs&, automation::Variant&) override;
};

/// Thumbnail strip: a list of clips.
class FakeTessaro final : public RecordingControl {
public:
    FakeTessaro();
    QStringList clips, captions;
    /// The clip count after every AddClip.
    std::vector<int> countsAfterAdd;

protected:
    bool behave(const automation::MemberInfo&, uint16_t, automation::CallArgs&, automation::Variant&) override;
};

} // namespace fakes
