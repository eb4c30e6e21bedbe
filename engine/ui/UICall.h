// nqUICallOf / nqUICall: a bound callback record, a target pointer beside a
// plain function that receives it. Members of any class bind through a
// small template thunk, so the target need not derive from a UI class. An
// empty record (no function) does nothing when invoked.
#pragma once

class nqUIObject;
class nqUIWin;

template <typename... A> class nqUICallOf
{
  public:
    typedef void (*Func)(void* target, A... args);

    void* m_target = nullptr;
    Func m_func = nullptr;

    nqUICallOf() = default;
    nqUICallOf(void* target, Func func) : m_target(target), m_func(func) {}
    virtual ~nqUICallOf() = default;

    // A plain function; the target is handed back to it unchanged (may be null).
    void Set(void* target, Func func)
    {
        m_target = target;
        m_func = func;
    }
    // A member function of the target's class:
    //   call.Bind<gMain, &gMain::OnCommand>(&main);
    template <typename T, void (T::*M)(A...)> void Bind(T* target)
    {
        m_target = target;
        m_func = &Thunk<T, M>;
    }
    void Clear()
    {
        m_target = nullptr;
        m_func = nullptr;
    }
    bool IsEmpty() const { return m_func == nullptr; }
    // Both a target and a function: what the script reader asks of the
    // creation callback inside object blocks.
    bool IsBound() const { return m_func != nullptr && m_target != nullptr; }
    void Invoke(A... args) const
    {
        if (m_func) m_func(m_target, args...);
    }

  private:
    template <typename T, void (T::*M)(A...)> static void Thunk(void* target, A... args)
    {
        (static_cast<T*>(target)->*M)(args...);
    }
};

// The common record: invoked with the window that caused the event.
typedef nqUICallOf<nqUIWin*> nqUICall;
// Creation callback of the script reader: the new object and the script
// line of its command minus one.
typedef nqUICallOf<nqUIObject*, int> nqUICreateCall;
// Draw record of every object: invoked with the object at the start of Draw.
typedef nqUICallOf<nqUIObject*> nqUIDrawCall;
