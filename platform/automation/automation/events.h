// Events from a component to its host: sinks, the source side's connection point, and a host-side
// binding that routes events by DISPID or by their position in the event interface.
#pragma once

#include "automation/dispatch.h"
#include "automation/typeinfo.h"
#include "automation/unknown.h"
#include "automation/variant.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace automation {

/// Receives events. `position` is the event's index in the event interface's table.
class IEventSink : public IUnknown {
public:
    virtual void onEvent(DispId id, int position, std::span<Variant> args) = 0;
    /// The source is going away; the sink must not call it again (its advise ended with it).
    virtual void onSourceClosed() { }
};

/// Offered (through queryInterface with IID_IEventSource) by objects that raise events.
class IEventSource : public IUnknown {
public:
    virtual HRESULT advise(IEventSink* sink, uint32_t* cookie) = 0;
    virtual HRESULT unadvise(uint32_t cookie) = 0;
    virtual const InterfaceDesc* eventInterface() = 0;
};

/// The source side, held as a member by an object that raises events.
///
/// fire() delivers to every sink advised at that moment and still advised when its turn comes.
/// When a handler releases the source object itself, the remaining sinks get nothing and fire()
/// returns false: the caller must then return at once without touching its own members.
class ConnectionPoint {
public:
    explicit ConnectionPoint(const InterfaceDesc& events);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT advise(IEventSink* sink, uint32_t* cookie);
    HRESULT unadvise(uint32_t cookie);
    void unadviseAll();
    bool hasSinks() const;
    const InterfaceDesc& eventInterface() const { return m_events; }

    /// Raises the event with this DISPID; returns false when the owner was destroyed meanwhile.
    bool fire(DispId id, std::span<Variant> args);
    bool fire(DispId id, std::initializer_list<Variant> args);
    /// Raises the event at this position of the event interface.
    bool fireAt(int position, std::span<Variant> args);

private:
    struct Connection {
        uint32_t cookie;
        ComPtr<IEventSink> sink; // null once unadvised while an event was being delivered
    };
    bool deliver(DispId id, int position, std::span<Variant> args);
    void compact();

    const InterfaceDesc& m_events;
    const TypeInfo& m_types; // looked up once: events such as progress are frequent
    std::vector<Connection> m_sinks;
    int m_firing = 0;
    uint32_t m_nextCookie = 1;
    std::shared_ptr<bool> m_alive;
};

/// Base of a dispatchable object that raises events: IDispatch from its interface table plus
/// IEventSource over the ConnectionPoint `events()`. Raise with
/// `if (!events().fire(id, {args})) return ...;` and touch nothing after a false.
class EventSourceObject : public DispatchObject, public IEventSource {
public:
    HRESULT queryInterface(const Guid& iid, void** out) override { return DispatchObject::queryInterface(iid, out); }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }
    HRESULT advise(IEventSink* sink, uint32_t* cookie) override { return m_events.advise(sink, cookie); }
    HRESULT unadvise(uint32_t cookie) override { return m_events.unadvise(cookie); }
    const InterfaceDesc* eventInterface() override { return &m_events.eventInterface(); }

protected:
    EventSourceObject(const InterfaceDesc& iface, const InterfaceDesc& events, std::string source)
        : DispatchObject(iface, std::move(source))
        , m_events(events)
    {
    }
    /// Subclasses that override queryExtra for more interfaces call this one for the rest.
    void* queryExtra(const Guid& iid) override
    {
        if (iid == IID_IEventSource) {
            DispatchObject::addRef();
            return static_cast<IEventSource*>(this);
        }
        return nullptr;
    }
    ConnectionPoint& events() { return m_events; }

private:
    ConnectionPoint m_events;
};

/// Host side: handlers bound by DISPID or by position, connected to one source. The binding holds
/// no reference to the source: releasing the object ends its events. Disconnects when destroyed.
/// Handlers run on the thread that raises the event.
class EventBinding {
public:
    using Handler = std::function<void(std::span<Variant> args)>;

    EventBinding();
    ~EventBinding();
    EventBinding(const EventBinding&) = delete;
    EventBinding& operator=(const EventBinding&) = delete;

    void onDispId(DispId id, Handler handler);
    void onPosition(int position, Handler handler);

    /// Advises the object's event source; fails with E_NOINTERFACE when it raises no events.
    HRESULT connect(IUnknown* source);
    /// Unadvises; no handler runs after this returns.
    void disconnect();
    bool connected() const;

private:
    class Sink;
    ComPtr<Sink> m_sink;
};

} // namespace automation
