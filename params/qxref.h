// QxRef: owns one reference to a parameter-library object and drops it when
// it goes out of scope.
#pragma once

#include <utility>

template <class T>
class QxRef {
  public:
    QxRef() = default;
    explicit QxRef(T* owned) : ptr_(owned) {}
    QxRef(const QxRef&) = delete;
    QxRef& operator=(const QxRef&) = delete;
    QxRef(QxRef&& other) noexcept : ptr_(other.Detach()) {}
    QxRef& operator=(QxRef&& other) noexcept {
        Reset(other.Detach());
        return *this;
    }
    ~QxRef() { Reset(); }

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
