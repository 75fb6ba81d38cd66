// Loading a component library through the class registry and calling it late-bound by DISPID,
// with events bound by DISPID and by position.
#include "test_component_typelib.h"
#include "test_env.h"

#include "automation/client.h"
#include "automation/component.h"
#include "automation/events.h"
#include "registry/store.h"

#include <gtest/gtest.h>

using namespace automation;

namespace {

std::string libraryPath()
{
    return (testenv::binDir() + "/tavrine_test_component.so").toStdString();
}

class ComponentTest : public testing::Test {
protected:
    // Every test registers the library again before it runs, so no test depends on the order of
    // the others. This includes the test that unregisters it.
    void SetUp() override { ASSERT_EQ(registerLibrary(libraryPath()), S_OK); }

    ComPtr<IDispatch> create()
    {
        ComPtr<IDispatch> object;
        // EXPECT is used instead of ASSERT because a fatal gtest assertion cannot be used in a
        // function that returns a value. On failure the empty pointer is returned.
        EXPECT_EQ(createInstance("TavrineTest.Thing", &object), S_OK);
        return object;
    }
};

TEST_F(ComponentTest, RegistrationPointsAtTheLibrary)
{
    registry::Value v;
    ASSERT_EQ(registry::Store::user().getValue(registry::Root::ClassesRoot,
                  "CLSID\\" + testlib::kClass.clsid.toString() + "\\InprocServer32", "", &v),
        registry::Status::Ok);
    // The stored InprocServer32 value must equal the canonical absolute path of the library, not
    // the path as it was given.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(libraryPath().c_str(), resolved), nullptr);
    EXPECT_EQ(v.text, resolved);
    // The ProgID key is read in lower case, and its default value must be the class's CLSID
    // string.
    ASSERT_EQ(registry::Store::user().getValue(registry::Root::ClassesRoot, "tavrinetest.thing\\clsid", "", &v),
        registry::Status::Ok);
    EXPECT_EQ(v.text, testlib::kClass.clsid.toString());
}

TEST_F(ComponentTest, CreatedByProgIdAndByClsid)
{
    ComPtr<IDispatch> a, b, c;
    EXPECT_EQ(createInstance("TavrineTest.Thing", &a), S_OK);
    EXPECT_EQ(createInstance(testlib::kClass.clsid, &b), S_OK);
    EXPECT_EQ(createInstance(testlib::kClass.clsid.toString(), &c), S_OK);
    EXPECT_TRUE(a && b && c);
    // Each creation gives a new object, so two instances of the same class are different pointers.
    EXPECT_NE(a.get(), b.get());
}

TEST_F(ComponentTest, UnknownClassesAreNotRegistered)
{
    ComPtr<IDispatch> object;
    CreateError why;
    // An unknown but well-formed ProgID or CLSID answers REGDB_E_CLASSNOTREG and leaves the out
    // pointer empty. A braced string that does not parse as a GUID answers CO_E_CLASSSTRING
    // instead.
    EXPECT_EQ(createInstance("No.Such.Thing", &object, &why), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(why.error, LoadError::NotRegistered);
    EXPECT_FALSE(object);
    EXPECT_EQ(createInstance(guid("{11111111-2222-3333-4444-555555555555}"), &object, &why), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(createInstance("{not a guid}", &object, &why), CO_E_CLASSSTRING);
}

TEST_F(ComponentTest, MissingLibraryFileIsReported)
{
    auto& store = registry::Store::user();
    const Guid clsid = guid("{22222222-2222-3333-4444-555555555555}");
    // The class key exists but names a file that does not, so creation fails when loading with
    // CO_E_DLLNOTFOUND rather than at lookup.
    store.setValue(registry::Root::ClassesRoot, "CLSID\\" + clsid.toString() + "\\InprocServer32", "",
        registry::Value::sz("/nonexistent/gone.so"));
    ComPtr<IDispatch> object;
    CreateError why;
    EXPECT_EQ(createInstance(clsid, &object, &why), CO_E_DLLNOTFOUND);
    EXPECT_EQ(why.error, LoadError::FileMissing);
}

TEST_F(ComponentTest, LibraryWithoutEntryPointsIsRefused)
{
    // The registry library is a real shared library, but no component.
    CreateError why;
    EXPECT_EQ(registerLibrary((testenv::binDir() + "/libtavrine_registry.so").toStdString(), &why), CO_E_ERRORINDLL);
    EXPECT_EQ(why.error, LoadError::EntryMissing);
}

TEST_F(ComponentTest, CallsByDispId)
{
    Dispatch thing(create());
    // Arguments are converted to the member's declared types. The text "40" becomes a number, so 2
    // + 40 gives 42, and the long 7 put into the name reads back as the text "7".
    EXPECT_TRUE(thing.call(testlib::kAdd, {Variant(int32_t(2)), Variant("40")}) == Variant(int32_t(42)));
    EXPECT_TRUE(thing.get(testlib::kName) == Variant("thing"));
    thing.put(testlib::kName, Variant(int32_t(7)));
    EXPECT_TRUE(thing.get(testlib::kName) == Variant("7"));

    // Both outputs start at zero and are passed by reference, so the 640 and 480 read afterwards
    // can only come from the call.
    Variant cx(int32_t(0)), cy(int16_t(0));
    EXPECT_TRUE(thing.call(testlib::kGetSize, {Variant::byRef(cx), Variant::byRef(cy)}) == Variant(true));
    EXPECT_TRUE(cx == Variant(int32_t(640)));
    EXPECT_TRUE(cy == Variant(int16_t(480))); // written back in the caller's own type

    // Optional argument defaults to 2; an enumeration travels as a long.
    EXPECT_TRUE(thing.call(testlib::kScale, {Variant(1.5), Variant(int32_t(1))}) == Variant(4.0));
    // With the enumeration 0 and 4 given for the optional argument, 1.5 × 4 = 6.0. A float is
    // accepted where the double is expected.
    EXPECT_TRUE(thing.call(testlib::kScale, {Variant(1.5f), Variant(int32_t(0)), Variant(int16_t(4))}) == Variant(6.0));
    // An explicit missing marker counts as an omitted argument, so the default 2 applies: 1.5 × 2
    // = 3.0.
    EXPECT_TRUE(thing.call(testlib::kScale, {Variant(1.5f), Variant(int32_t(0)), Variant::missing()}) == Variant(3.0));
}

TEST_F(ComponentTest, DispatchErrors)
{
    ComPtr<IDispatch> object = create();
    DispId id = 0;
    // Name lookup ignores case, so "getsize" finds the kGetSize member.
    EXPECT_EQ(object->getIDsOfNames("getsize", &id), S_OK);
    EXPECT_EQ(id, testlib::kGetSize);
    EXPECT_EQ(object->getIDsOfNames("Nope", &id), DISP_E_UNKNOWNNAME);

    // Each row makes one failing call and states its HRESULT, which must also appear in the error
    // info with a non-empty description. It also states the argument index reported, where ~0u
    // means no argument is blamed.
    struct Row {
        const char* name;
        DispId id;
        uint16_t kind;
        std::vector<Variant> args;
        HRESULT expect;
        unsigned argError;
    };
    // Argument errors give the failing argument's index in the list passed. "abc" is the second
    // argument (index 1), and 40000 overflows the third (index 2).
    const Row rows[] = {
        {"UnknownMember", 99, kInvokeMethod, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"TooFewArgs", testlib::kAdd, kInvokeMethod, {Variant(int32_t(1))}, DISP_E_BADPARAMCOUNT, ~0u},
        {"TooManyArgs", testlib::kRaise, kInvokeMethod, {Variant(int32_t(1)), Variant(int32_t(1))},
            DISP_E_BADPARAMCOUNT, ~0u},
        {"TypeMismatch", testlib::kAdd, kInvokeMethod, {Variant(int32_t(1)), Variant("abc")}, DISP_E_TYPEMISMATCH, 1},
        {"Overflow", testlib::kScale, kInvokeMethod, {Variant(1.0), Variant(int32_t(0)), Variant(int32_t(40000))},
            DISP_E_OVERFLOW, 2},
        {"PutOnReadOnly", testlib::kCount, kInvokePropertyPut, {Variant(int32_t(3))}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"NotBuilt", testlib::kLater, kInvokeMethod, {}, E_NOTIMPL, ~0u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's constant list is copied because invoke takes a vector it may change.
        std::vector<Variant> args = row.args;
        Variant result;
        ErrorInfo error;
        // This starts at ~0u, so rows that expect no index also check that invoke leaves it
        // untouched.
        unsigned argError = ~0u;
        EXPECT_EQ(object->invoke(row.id, row.kind, args, &result, &error, &argError), row.expect);
        EXPECT_EQ(error.code, row.expect);
        EXPECT_FALSE(error.description.empty());
        EXPECT_EQ(argError, row.argError);
    }
}

TEST_F(ComponentTest, FailureCarriesDescriptionAndSource)
{
    Dispatch thing(create());
    try {
        // kFailWith fails with the HRESULT it is given, here E_ACCESSDENIED passed as a long.
        thing.call(testlib::kFailWith, {Variant(int32_t(E_ACCESSDENIED))});
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.code(), E_ACCESSDENIED);
        EXPECT_EQ(e.info().description, "Asked to fail");
        EXPECT_EQ(e.info().source, "TavrineTest.Thing");
        // displayText puts "Error: " before the description, followed by the source.
        EXPECT_EQ(e.displayText(), "Error: Asked to fail TavrineTest.Thing");
    }
    // The same information is left for the caller on this thread.
    const ErrorInfo pending = takeErrorInfo();
    EXPECT_EQ(pending.description, "Asked to fail");
}

TEST_F(ComponentTest, EventsByDispIdAndByPosition)
{
    ComPtr<IDispatch> object = create();
    std::vector<int> ticksById, ticksByPosition;
    int done = 0;
    EventBinding byId, byPosition;
    byId.onDispId(testlib::kTickEvent, [&](std::span<Variant> a) { ticksById.push_back(a[0].toInt32()); });
    byId.onDispId(testlib::kDoneEvent, [&](std::span<Variant>) { ++done; });
    // The handler at position 0 gets the same ticks as the kTickEvent handler. So the tick event
    // is the first event, and both bindings receive every event together.
    byPosition.onPosition(0, [&](std::span<Variant> a) { ticksByPosition.push_back(a[0].toInt32()); });
    ASSERT_EQ(byId.connect(object.get()), S_OK);
    ASSERT_EQ(byPosition.connect(object.get()), S_OK);

    // Raise with 3 fires the tick event with 1, 2 and 3, then the done event once.
    Dispatch(object).call(testlib::kRaise, {Variant(int32_t(3))});
    EXPECT_EQ(ticksById, (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(ticksByPosition, (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(done, 1);

    // After the DISPID binding is disconnected, a Raise with 1 reaches only the positional
    // binding. Its list grows from 3 to 4 while the other stays at 3.
    byId.disconnect();
    Dispatch(object).call(testlib::kRaise, {Variant(int32_t(1))});
    EXPECT_EQ(ticksById.size(), 3u) << "an event reached a sink after unadvise";
    EXPECT_EQ(ticksByPosition.size(), 4u);
}

TEST_F(ComponentTest, SinksChangedDuringDelivery)
{
    ComPtr<IDispatch> object = create();
    std::vector<int> a, b, c;
    EventBinding first, second, third;
    second.onDispId(testlib::kTickEvent, [&](std::span<Variant> args) { b.push_back(args[0].toInt32()); });
    third.onDispId(testlib::kTickEvent, [&](std::span<Variant> args) { c.push_back(args[0].toInt32()); });
    // Delivery follows connection order: first is advised before second, so second has not been
    // called for tick 1 when it is removed. So b stays empty, while c gets only 2 and 3.
    first.onDispId(testlib::kTickEvent, [&](std::span<Variant> args) {
        a.push_back(args[0].toInt32());
        if (a.size() == 1) {
            second.disconnect(); // advised after us: gets nothing of this event
            third.connect(object.get()); // advised now: gets the next events only
        }
    });
    ASSERT_EQ(first.connect(object.get()), S_OK);
    ASSERT_EQ(second.connect(object.get()), S_OK);
    Dispatch(object).call(testlib::kRaise, {Variant(int32_t(3))});
    EXPECT_EQ(a, (std::vector<int> {1, 2, 3}));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c, (std::vector<int> {2, 3}));
}

TEST_F(ComponentTest, ReleaseInsideAnEventHandler)
{
    ComPtr<IDispatch> object = create();
    std::vector<int> ticks;
    EventBinding binding;
    // Dropping the test's only reference during tick 1 must end delivery there. The done event
    // never fires, the binding ends up disconnected, and invoke through the raw pointer still
    // returns S_OK.
    binding.onDispId(testlib::kTickEvent, [&](std::span<Variant> a) {
        ticks.push_back(a[0].toInt32());
        object.reset(); // the host lets go of the object from inside its own event
    });
    int done = 0;
    binding.onDispId(testlib::kDoneEvent, [&](std::span<Variant>) { ++done; });
    ASSERT_EQ(binding.connect(object.get()), S_OK);

    // The host's reference is the only one: it goes inside the first event.
    IDispatch* raw = object.get();
    std::vector<Variant> args {Variant(int32_t(5))};
    EXPECT_EQ(raw->invoke(testlib::kRaise, kInvokeMethod, args, nullptr), S_OK);
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(object);
    EXPECT_FALSE(binding.connected());

    // And when the last reference goes inside the handler itself, nothing more is delivered.
    ComPtr<IDispatch> second = create();
    // detach gives the reference to raw2, so the handler's release is the only one. No smart
    // pointer releases the object a second time.
    IDispatch* raw2 = second.detach();
    std::vector<int> ticks2;
    EventBinding binding2;
    binding2.onDispId(testlib::kTickEvent, [&](std::span<Variant> a) {
        ticks2.push_back(a[0].toInt32());
        // std::exchange clears raw2 before release, so a later tick would find it null and release
        // nothing.
        if (raw2) std::exchange(raw2, nullptr)->release();
    });
    ASSERT_EQ(binding2.connect(raw2), S_OK);
    // target keeps the pointer for the call because raw2 is set to null inside the handler.
    IDispatch* target = raw2;
    std::vector<Variant> args2 {Variant(int32_t(5))};
    EXPECT_EQ(target->invoke(testlib::kRaise, kInvokeMethod, args2, nullptr), S_OK);
    EXPECT_EQ(ticks2, (std::vector<int> {1}));
    EXPECT_FALSE(binding2.connected());
}

TEST_F(ComponentTest, CanUnloadNowFollowsLiveObjects)
{
    const std::string path = libraryPath();
    // The library answers S_OK only while none of its objects are alive. With two or one alive it
    // answers S_FALSE, and once b leaves the scope it answers S_OK again.
    ASSERT_EQ(libraryCanUnloadNow(path), S_OK);
    {
        ComPtr<IDispatch> a = create();
        ComPtr<IDispatch> b = create();
        EXPECT_EQ(libraryCanUnloadNow(path), S_FALSE);
        a.reset();
        EXPECT_EQ(libraryCanUnloadNow(path), S_FALSE);
    }
    EXPECT_EQ(libraryCanUnloadNow(path), S_OK);
}

TEST_F(ComponentTest, UnregisterRemovesTheEntries)
{
    // Unregistering removes the entries, so creation by ProgID fails with REGDB_E_CLASSNOTREG.
    // Registering again makes it work.
    ASSERT_EQ(unregisterLibrary(libraryPath()), S_OK);
    ComPtr<IDispatch> object;
    EXPECT_EQ(createInstance("TavrineTest.Thing", &object), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(registerLibrary(libraryPath()), S_OK);
    EXPECT_EQ(createInstance("TavrineTest.Thing", &object), S_OK);
}

TEST(TypeInfoTest, TestTableIsSound)
{
    // problems() lists the faults found in a type table, and both test tables must have none.
    EXPECT_TRUE(TypeInfo::of(testlib::kInterface).problems().empty());
    EXPECT_TRUE(TypeInfo::of(testlib::kEvents).problems().empty());
    EXPECT_EQ(TypeInfo::of(testlib::kInterface).enumValue("TxMode", "mdThird"), 2);
}

TEST(TypeInfoTest, FaultyTablesAreReported)
{
    // The six rows give five problems. The clash between A and a counts once, and each other
    // faulty row counts once.
    static constexpr MemberDesc bad[] = {
        {"A", 1, kMethod, "x: long", ""}, {"a", 2, kMethod, "", ""}, // name used twice (case-insensitive)
        {"B", 1, kMethod, "", ""}, // DISPID used twice
        {"C", 3, kMethod, "y: banana", ""}, // unknown type
        {"D", 4, kMethod, "optional p: long, q: long", ""}, // required after optional
        {"E", 5, kProperty, "", ""}, // property without a type
    };
    static constexpr InterfaceDesc desc {"IBad", guid("{0C5A4D0E-7F0B-4E0B-9D9C-1A2B3C4D5EFF}"), bad};
    EXPECT_EQ(TypeInfo::of(desc).problems().size(), 5u);
}

} // namespace
