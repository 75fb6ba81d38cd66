// Reference-counted objects shared across component boundaries, and the smart pointer that holds them.
#pragma once

#include "automation/hresult.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace automation {

inline constexpr Guid IID_IUnknown = guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IDispatch = guid("{00020400-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IClassFactory = guid("{00000001-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IPictureDisp = guid("{7BF80981-BF32-101A-8BBB-00AA00300CAB}");
inline constexpr Guid IID_IEventSource = guid("{B196B284-BAB4-101A-B69C-00AA00341D07}"); // connection point container
inline constexpr Guid IID_IEventSink = guid("{7A2C14D0-5A3E-4F0E-9D51-3B1A2B9F4E10}");
inline constexpr Guid IID_IWidgetProvider = guid("{0E7C3E55-6B0B-4B7E-9C61-2F0D8A4B7C21}");

/// The root of every object that crosses a component boundary. Objects are created with one
/// reference held by their creator; release() deletes the object when the count reaches zero.
class IUnknown {
public:
    virtual HRESULT queryInterface(const Guid& iid, void** out) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

protected:
    virtual ~IUnknown() = default;
};

/// Per-library count of live objects and server locks, answered by DllCanUnloadNow.
/// Each component library owns one instance.
class ModuleState {
public:
    void lock() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void unlock() { m_count.fetch_sub(1, std::memory_order_acq_rel); }
    int count() const { return m_count.load(std::memory_order_acquire); }
    HRESULT canUnloadNow() const { return count() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<int> m_count {0};
};

/// Holds one reference. Adopting constructor takes over an existing reference.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) { }
    /// Adds a reference to p.
    explicit ComPtr(T* p)
        : m_p(p)
    {
        if (m_p) m_p->addRef();
    }
    ComPtr(const ComPtr& o)
        : m_p(o.m_p)
    {
        if (m_p) m_p->addRef();
    }
    ComPtr(ComPtr&& o) noexcept
        : m_p(std::exchange(o.m_p, nullptr))
    {
    }
    template <class U>
    ComPtr(const ComPtr<U>& o)
        : m_p(o.get())
    {
        if (m_p) m_p->addRef();
    }
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o)
    {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    /// Takes over a reference the caller already owns (no addRef).
    static ComPtr adopt(T* p)
    {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    /// Gives up the reference without releasing it.
    T* detach() { return std::exchange(m_p, nullptr); }

    void reset()
    {
        // Clear first: a release may run code that looks at this pointer again.
        if (T* p = std::exchange(m_p, nullptr)) p->release();
    }
    void swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const ComPtr& o) const { return m_p == o.m_p; }

    /// Asks the object for another interface; empty when it has none.
    template <class U> ComPtr<U> query(const Guid& iid) const
    {
        void* out = nullptr;
        if (!m_p || failed(m_p->queryInterface(iid, &out)) || !out) return {};
        return ComPtr<U>::adopt(static_cast<U*>(out));
    }

private:
    T* m_p = nullptr;
};

/// The usual implementation of the counting half of IUnknown. Derived classes implement
/// queryInterface and call addRef on the pointer they hand out.
template <class Base> class RefCounted : public Base {
public:
    uint32_t addRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t release() override
    {
        const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    /// Counts this object in its library's ModuleState until it is destroyed.
    void attachModule(ModuleState* module)
    {
        if (m_module || !module) return;
        m_module = module;
        m_module->lock();
    }

protected:
    RefCounted() = default;
    ~RefCounted() override
    {
        if (m_module) m_module->unlock();
    }

private:
    std::atomic<uint32_t> m_refs {1};
    ModuleState* m_module = nullptr;
};

/// Makes an object and hands it over with its creation reference.
template <class T, class... Args> ComPtr<T> makeObject(Args&&... args)
{
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace automation
