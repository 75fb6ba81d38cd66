// A small component library, loaded by the automation tests exactly as the program loads the controls.
#include "test_component_typelib.h"

#include "automation/component.h"
#include "automation/events.h"

using namespace automation;

namespace {

// Module state handed, together with kClasses, to TAVRINE_COMPONENT_ENTRY_POINTS at the end of the
// file.
ModuleState g_module;

// Serves the ITestThing members by their dispatch ids from testlib and fires ITestThingEvents
// through the events() of its EventSourceObject base.
class TestThing final : public EventSourceObject {
public:
    TestThing()
        : EventSourceObject(testlib::kInterface, testlib::kEvents, "TavrineTest.Thing")
    {
    }

protected:
    // Chooses the member by the id in its description. kind matters only for Name, where it tells
    // a property put from a read.
    HRESULT invokeMember(const MemberInfo& m, uint16_t kind, CallArgs& args, Variant& result) override
    {
        switch (m.desc->id) {
        case testlib::kAdd:
            result = Variant(args.i4(0) + args.i4(1));
            return S_OK;
        case testlib::kName:
            if (kind == kInvokePropertyPut)
                m_name = args.text(0);
            else
                result = Variant(m_name);
            return S_OK;
        case testlib::kGetSize:
            args.setOut(0, Variant(int32_t(640)));
            args.setOut(1, Variant(int32_t(480)));
            result = Variant(true);
            return S_OK;
        case testlib::kRaise:
            // A times of 0 or less fires no Tick, only Done. m_count grows before each Tick is
            // fired, so a handler that reads Count sees the Tick's own number.
            for (int i = 1; i <= args.i4(0); ++i) {
                ++m_count;
                if (!events().fire(testlib::kTickEvent, {Variant(int32_t(i))})) return S_OK; // released meanwhile
            }
            if (!events().fire(testlib::kDoneEvent, {})) return S_OK;
            return S_OK;
        case testlib::kScale:
            // Argument 0 is the single value, 1 the mode and 2 the factor. For example, value 1.5,
            // mode 1 and factor 2 give 1.5 * 2 + 1 = 4.0.
            result = Variant(double(args.r4(0)) * args.i2(2) + args.i4(1));
            return S_OK;
        case testlib::kFailWith:
            // The HRESULT comes from the caller's own code, so a test can choose the failure it
            // gets back.
            return fail(args.i4(0), "Asked to fail");
        case testlib::kCount:
            result = Variant(m_count);
            return S_OK;
        default:
            // Ids with no case here, Later among them, end in notImplemented.
            return notImplemented(m);
        }
    }

private:
    std::string m_name = "thing";
    // Total Ticks fired over the object's life, read back through Count.
    int32_t m_count = 0;
};

// Pairs the coclass description with a factory for counted TestThing objects.
const ClassEntry kClasses[] = {{&testlib::kClass, &createCounted<TestThing>}};

} // namespace

TAVRINE_COMPONENT_ENTRY_POINTS(kClasses, g_module)
