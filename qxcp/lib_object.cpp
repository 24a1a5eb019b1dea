#include "qxcp/lib_object.h"

#include "qxcp/qxcp_host.h"

namespace qxcp {

namespace {

std::atomic<int64_t> liveObjects{0};

// Objects whose count reached zero and that wait for deletion. A destructor
// releases what the object holds; when that drops a child to zero the child
// joins this list instead of being deleted inside its parent's destructor,
// so a chain of any depth is freed by one loop with a constant stack.
thread_local LibObject* pendingHead = nullptr;
thread_local bool draining = false;

}  // namespace

void Dispose(LibObject* object) {
    object->nextPending_ = pendingHead;
    pendingHead = object;
    if (draining) return;
    draining = true;
    while (pendingHead) {
        LibObject* next = pendingHead;
        pendingHead = next->nextPending_;
        delete next;
    }
    draining = false;
}

void CountLiveObjects(int64_t delta) {
    liveObjects.fetch_add(delta, std::memory_order_relaxed);
}

LibObject::LibObject() {
    CountLiveObjects(1);
}

LibObject::~LibObject() {
    CountLiveObjects(-1);
}

int64_t LiveObjectCount() {
    return liveObjects.load(std::memory_order_relaxed) + PooledLiveObjects();
}

}  // namespace qxcp

int64_t QXCP_LiveObjects() {
    return qxcp::LiveObjectCount();
}
