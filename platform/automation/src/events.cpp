// Connection points on the source side and event bindings on the host side.
#include "automation/events.h"

#include <algorithm>
#include <map>

namespace automation {

ConnectionPoint::ConnectionPoint(const InterfaceDesc& events)
    : m_events(events)
    , m_types(TypeInfo::of(events))
    , m_alive(std::make_shared<bool>(true))
{
}

ConnectionPoint::~ConnectionPoint()
{
    *m_alive = false;
    std::vector<Connection> gone;
    gone.swap(m_sinks);
    for (Connection& c : gone)
        if (c.sink) c.sink->onSourceClosed();
}

HRESULT ConnectionPoint::advise(IEventSink* sink, uint32_t* cookie)
{
    if (!sink || !cookie) return E_POINTER;
    *cookie = m_nextCookie++;
    m_sinks.push_back({*cookie, ComPtr<IEventSink>(sink)});
    return S_OK;
}

HRESULT ConnectionPoint::unadvise(uint32_t cookie)
{
    const auto it = std::find_if(
        m_sinks.begin(), m_sinks.end(), [&](const Connection& c) { return c.cookie == cookie && c.sink; });
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    ComPtr<IEventSink> keep = std::move(it->sink); // released after the list is consistent again
    if (m_firing == 0) m_sinks.erase(it);
    return S_OK;
}

void ConnectionPoint::unadviseAll()
{
    std::vector<Connection> gone;
    if (m_firing == 0) {
        gone.swap(m_sinks);
    } else {
        for (Connection& c : m_sinks)
            gone.push_back({c.cookie, std::move(c.sink)});
    }
    for (Connection& c : gone)
        if (c.sink) c.sink->onSourceClosed();
}

bool ConnectionPoint::hasSinks() const
{
    return std::any_of(m_sinks.begin(), m_sinks.end(), [](const Connection& c) { return bool(c.sink); });
}

bool ConnectionPoint::fire(DispId id, std::span<Variant> args)
{
    const MemberInfo* m = m_types.find(id);
    return deliver(id, m ? m->position : -1, args);
}

bool ConnectionPoint::fire(DispId id, std::initializer_list<Variant> args)
{
    // The arguments are handed to sinks as a mutable span (by-reference event arguments).
    Variant copy[8];
    if (args.size() > std::size(copy)) {
        std::vector<Variant> many(args);
        return fire(id, std::span<Variant>(many));
    }
    std::copy(args.begin(), args.end(), copy);
    return fire(id, std::span<Variant>(copy, args.size()));
}

bool ConnectionPoint::fireAt(int position, std::span<Variant> args)
{
    const MemberInfo* m = m_types.at(position);
    return deliver(m ? m->desc->id : DISPID_UNKNOWN, position, args);
}

void ConnectionPoint::compact()
{
    m_sinks.erase(
        std::remove_if(m_sinks.begin(), m_sinks.end(), [](const Connection& c) { return !c.sink; }), m_sinks.end());
}

bool ConnectionPoint::deliver(DispId id, int position, std::span<Variant> args)
{
    if (m_sinks.empty()) return true;
    // Handlers may advise, unadvise or release the owner. Sinks advised during delivery wait for
    // the next event; sinks unadvised during it are skipped; once the owner is gone nothing more is
    // delivered and nothing of it is touched. No allocation: events such as progress are frequent.
    const std::shared_ptr<bool> alive = m_alive; // copying a shared_ptr allocates nothing
    const size_t count = m_sinks.size();
    ++m_firing;
    for (size_t i = 0; i < count; ++i) {
        IEventSink* sink = m_sinks[i].sink.get();
        if (!sink) continue;
        sink->addRef(); // it may be unadvised and released by its own handler
        sink->onEvent(id, position, args);
        sink->release();
        if (!*alive) return false;
    }
    if (--m_firing == 0) compact();
    return true;
}

// Host side ---------------------------------------------------------------------------------------

class EventBinding::Sink final : public RefCounted<IEventSink> {
public:
    HRESULT queryInterface(const Guid& iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEventSink) {
            addRef();
            *out = static_cast<IEventSink*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    void onEvent(DispId id, int position, std::span<Variant> args) override
    {
        if (!m_enabled) return;
        // Hold the handler: it may rebind or disconnect while it runs (no allocation for that).
        std::shared_ptr<Handler> h;
        if (auto it = m_byId.find(id); it != m_byId.end())
            h = it->second;
        else if (auto jt = m_byPosition.find(position); jt != m_byPosition.end())
            h = jt->second;
        if (h && *h) (*h)(args);
    }
    void onSourceClosed() override
    {
        m_source = nullptr;
        m_cookie = 0;
    }
    std::map<DispId, std::shared_ptr<Handler>> m_byId;
    std::map<int, std::shared_ptr<Handler>> m_byPosition;
    bool m_enabled = true;
    IEventSource* m_source = nullptr; // not owned: the source tells us when it goes
    uint32_t m_cookie = 0;
};

EventBinding::EventBinding()
    : m_sink(makeObject<Sink>())
{
}

EventBinding::~EventBinding()
{
    disconnect();
}

void EventBinding::onDispId(DispId id, Handler handler)
{
    m_sink->m_byId[id] = std::make_shared<Handler>(std::move(handler));
}

void EventBinding::onPosition(int position, Handler handler)
{
    m_sink->m_byPosition[position] = std::make_shared<Handler>(std::move(handler));
}

HRESULT EventBinding::connect(IUnknown* source)
{
    disconnect();
    if (!source) return E_POINTER;
    void* p = nullptr;
    if (failed(source->queryInterface(IID_IEventSource, &p)) || !p) return E_NOINTERFACE;
    ComPtr<IEventSource> src = ComPtr<IEventSource>::adopt(static_cast<IEventSource*>(p));
    uint32_t cookie = 0;
    const HRESULT h = src->advise(m_sink.get(), &cookie);
    if (failed(h)) return h;
    m_sink->m_source = src.get();
    m_sink->m_cookie = cookie;
    m_sink->m_enabled = true;
    return S_OK;
}

void EventBinding::disconnect()
{
    m_sink->m_enabled = false;
    if (IEventSource* src = std::exchange(m_sink->m_source, nullptr)) src->unadvise(std::exchange(m_sink->m_cookie, 0));
}

bool EventBinding::connected() const
{
    return m_sink->m_source != nullptr;
}

} // namespace automation
