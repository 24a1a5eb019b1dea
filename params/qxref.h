// QxRef: owns one reference to a parameter-library object and drops it when
// it goes out of scope.
#pragma once

#include <type_traits>
#include <utility>

template <class T>
class QxRef {
  public:
    QxRef() = default;
    // Adopts the reference that the caller owns, as handed out by the library.
    explicit QxRef(T* owned) : ptr_(owned) {}
    QxRef(const QxRef&) = delete;
    QxRef& operator=(const QxRef&) = delete;
    QxRef(QxRef&& other) noexcept : ptr_(other.Detach()) {}
    QxRef& operator=(QxRef&& other) noexcept {
        Reset(other.Detach());
        return *this;
    }
    // From a holder of a derived interface: the reference moves over.
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    QxRef(QxRef<U>&& other) noexcept : ptr_(other.Detach()) {}
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    QxRef& operator=(QxRef<U>&& other) noexcept {
        Reset(other.Detach());
        return *this;
    }
    ~QxRef() { Reset(); }

    // Holds a lent pointer: adds a reference of its own. Null stays empty.
    static QxRef Retain(T* lent) {
        if (lent) lent->AddRef();
        return QxRef(lent);
    }

    // Releases the current object and takes ownership of another one.
    void Reset(T* owned = nullptr) {
        T* old = ptr_;
        ptr_ = owned;
        if (old) old->Release();
    }
    // Gives up ownership without releasing.
    T* Detach() { return std::exchange(ptr_, nullptr); }
    // For out-parameters: releases what is held and exposes the slot.
    T** Out() {
        Reset();
        return &ptr_;
    }
    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    T* ptr_ = nullptr;
};
