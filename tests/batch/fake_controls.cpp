// Stand-ins for the three controls.
#include "fake_controls.h"

#include "lumivane_typelib.h"
#include "mirovex_typelib.h"
#include "tessaro_typelib.h"

#include <QFile>

using namespace automation;
namespace mv = typelib::mirovex;

namespace fakes {

// The call is stored before the base invoke runs, so it is recorded whatever the base returns, a
// refusal included.
HRESULT RecordingControl::invoke(
    DispId id, uint16_t kind, std::span<Variant> args, Variant* result, ErrorInfo* error, unsigned* argError)
{
    Call call {id, kind, {}};
    // Each argument is stored as deref() gives it, not as the span element itself.
    for (const Variant& a : args)
        call.args.push_back(a.deref());
    m_calls.push_back(std::move(call));
    return DispatchObject::invoke(id, kind, args, result, error, argError);
}

// Returns one entry per call in arrival order, with repeats kept. It is empty when nothing has
// been called since the last clearCalls.
std::vector<DispId> RecordingControl::ids() const
{
    std::vector<DispId> out;
    for (const Call& c : m_calls)
        out.push_back(c.id);
    return out;
}

// Returns copies of the matching calls in arrival order, or an empty vector when the member was
// never called.
std::vector<Call> RecordingControl::callsOf(DispId id) const
{
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.id == id) out.push_back(c);
    return out;
}

HRESULT RecordingControl::invokeMember(const MemberInfo& m, uint16_t kind, CallArgs& args, Variant& result)
{
    // The failure count is checked before behave, so a refused call changes none of the fake's
    // state. For example, failNext(id, 2) refuses the next two calls, and the third goes on
    // normally; the entry then stays in the map at zero.
    if (auto f = m_failures.find(m.desc->id); f != m_failures.end() && f->second > 0) {
        --f->second;
        return fail(E_FAIL, "Refused by the test");
    }
    // A member's own behaviour always takes precedence over an answer set with answer().
    if (behave(m, kind, args, result)) return S_OK;
    // Members whose result type is Empty leave result untouched. Every other member gets its
    // configured answer, or True when none was set.
    if (m.result != VarType::Empty) {
        auto a = m_answers.find(m.desc->id);
        result = a != m_answers.end() ? a->second : Variant(true);
    }
    return S_OK;
}

// ---- image processing --------------------------------------------------------------------------

FakeMirovex::FakeMirovex()
    : RecordingControl(typelib::mirovex::kInterface, "MirovexLib.Mirovex")
{
}

bool FakeMirovex::behave(const MemberInfo& m, uint16_t kind, CallArgs& args, Variant& result)
{
    const DispId id = m.desc->id;
    // Both picture properties share one path. A put stores the picture, and a get hands it back as
    // IDispatch, or leaves result unset when nothing is stored.
    if (id == DISPID_PICTURE || id == mv::id("SecondaryPicture")) {
        ComPtr<Picture>& target = id == DISPID_PICTURE ? picture : secondary;
        if (kind == kInvokePropertyPut)
            target = Picture::from(args[0]);
        else if (target)
            result = Variant(static_cast<IDispatch*>(target.get()));
        return true;
    }
    if (m.desc->name == "fi_FileSave") {
        // The path is argument 1. Because the conditions short-circuit, no file is written when
        // refuseSave is set or no picture is held.
        const bool ok = !refuseSave && picture && picture->image().save(args.qtext(1), "JPG");
        result = Variant(ok);
        return true;
    }
    return false;
}

// ---- picture viewer ----------------------------------------------------------------------------

FakeLumivane::FakeLumivane()
    : RecordingControl(typelib::lumivane::kInterface, "LUMIVANE.LumivaneCtrl.1")
{
}

namespace {

// The smallest GIF there is (one white pixel): Qt reads GIF but cannot write it.
const unsigned char kGif1x1[]
    = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00,
        0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

} // namespace

bool FakeLumivane::behave(const MemberInfo& m, uint16_t, CallArgs& args, Variant& result)
{
    namespace lv = typelib::lumivane;
    const DispId id = m.desc->id;
    struct Save {
        DispId id;
        const char* extension;
        const char* format;
    };
    // Each save member appends its extension to the base path in argument 0; for example,
    // SaveAsTif with "out/p" writes "out/p.tiff". GIF has no Qt format, so the fixed bytes below
    // are written instead.
    static const Save saves[] = {{lv::id("SaveAsJpg"), ".jpg", "JPG"}, {lv::id("SaveAsBmp"), ".bmp", "BMP"},
        {lv::id("SaveAsGif"), ".gif", nullptr}, {lv::id("SaveAsPng"), ".png", "PNG"},
        {lv::id("SaveAsTif"), ".tiff", "TIFF"}};
    for (const Save& s : saves) {
        if (id != s.id) continue;
        const QString path = args.qtext(0) + QLatin1String(s.extension);
        // An empty image or refuseSave answers False and writes nothing.
        bool ok = !refuseSave && !image.isNull();
        if (ok && s.format)
            ok = image.save(path, s.format);
        else if (ok) {
            QFile f(path);
            ok = f.open(QIODevice::WriteOnly)
                && f.write(reinterpret_cast<const char*>(kGif1x1), sizeof kGif1x1) == qint64(sizeof kGif1x1);
        }
        result = Variant(ok);
        return true;
    }
    if (id == lv::id("LoadImage")) {
        // refuseLoad empties the viewer even when the file loads. A file that fails to load keeps
        // the previous image.
        QImage loaded(args.qtext(0));
        if (refuseLoad)
            image = QImage();
        else if (!loaded.isNull())
            image = loaded;
        return true;
    }
    if (id == lv::id("GetWidth")) {
        // An empty image reports a width of 0.
        result = Variant(int32_t(image.width()));
        return true;
    }
    if (id == lv::id("ClearImage")) {
        image = QImage();
        return true;
    }
    return false;
}

// ---- thumbnail strip ---------------------------------------------------------------------------

FakeTessaro::FakeTessaro()
    : RecordingControl(typelib::tessaro::kInterface, "TESSARO.TessaroCtrl.1")
{
}

bool FakeTessaro::behave(const MemberInfo& m, uint16_t kind, CallArgs& args, Variant& result)
{
    namespace tv = typelib::tessaro;
    switch (m.desc->id) {
    case tv::id("ClipCount"):
        // Only a get answers. A put is consumed without effect.
        if (kind == kInvokePropertyGet) result = Variant(int16_t(clips.size()));
        return true;
    case tv::id("AddClip"):
        clips.push_back(args.qtext(0));
        captions.push_back(args.qtext(1));
        // Three adds record {1,2,3}. Deletes are not recorded, so deleting one clip and adding
        // again gives {1,2,3,3}.
        countsAfterAdd.push_back(int(clips.size()));
        result = Variant(true);
        return true;
    case tv::id("DeleteClipByIndex"): {
        const int i = args.i4(0);
        // The index is zero-based. With three clips, index 3 or -1 answers False and leaves both
        // lists unchanged.
        const bool ok = i >= 0 && i < clips.size();
        if (ok) {
            clips.removeAt(i);
            captions.removeAt(i);
        }
        result = Variant(ok);
        return true;
    }
    // Any other member falls back to the default answer in invokeMember.
    default:
        return false;
    }
}

} // namespace fakes
