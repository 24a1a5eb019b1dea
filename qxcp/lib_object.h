// The life of every library object: an atomic reference count, the count of
// live objects, and destruction that never recurses through a tree.
#pragma once

#include <atomic>
#include <cstdint>

namespace qxcp {

class LibObject;
void Dispose(LibObject* object);
// Adds delta to the count of live objects.
void CountLiveObjects(int64_t delta);
// The live objects that their pools count instead (values.cpp).
int64_t PooledLiveObjects();

// Who counts a leaf among the live objects: the leaf itself, or the pool
// its block comes from, which does so within the lock it takes anyway.
enum class LiveCount { kByObject, kByPool };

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

// Values that hold no other library object: a tree of millions of them
// stays small when each carries one table pointer and its count, and no
// link for the deletion queue, which they do not need since deleting one
// releases nothing. At zero such a value is deleted at once.
template <class Interface, LiveCount kCounted = LiveCount::kByObject>
class CountedLeaf : public Interface {
  public:
    CountedLeaf(const CountedLeaf&) = delete;
    CountedLeaf& operator=(const CountedLeaf&) = delete;

    int32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t Release() override {
        const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

  protected:
    CountedLeaf() {
        if (kCounted == LiveCount::kByObject) CountLiveObjects(1);
    }
    virtual ~CountedLeaf() {
        if (kCounted == LiveCount::kByObject) CountLiveObjects(-1);
    }

  private:
    std::atomic<int32_t> refs_{1};
};

int64_t LiveObjectCount();

}  // namespace qxcp
