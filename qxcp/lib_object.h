// The life of every library object: an atomic reference count, the count of
// live objects, and destruction that never recurses through a tree.
#pragma once

#include <atomic>
#include <cstdint>

namespace qxcp {

class LibObject;
void Dispose(LibObject* object);

class LibObject {
  public:
    LibObject(const LibObject&) = delete;
    LibObject& operator=(const LibObject&) = delete;

  protected:
    LibObject();
    virtual ~LibObject();

    // Inline, so that AddRef and Release cost their one atomic operation and
    // no further call.
    int32_t AddRefOnce() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // At zero the object is queued and deleted by the outermost Release on
    // this thread; see Dispose in lib_object.cpp.
    int32_t ReleaseOnce() {
        const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) Dispose(this);
        return left;
    }

  private:
    friend void Dispose(LibObject* object);

    std::atomic<int32_t> refs_{1};
    LibObject* nextPending_ = nullptr;
};

// Implements QXBase for one of the library's interfaces.
template <class Interface>
class Counted : public Interface, public LibObject {
  public:
    int32_t AddRef() override { return AddRefOnce(); }
    int32_t Release() override { return ReleaseOnce(); }
};

int64_t LiveObjectCount();

}  // namespace qxcp
