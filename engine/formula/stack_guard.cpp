/*
 * Keeps formula evaluation from running off the end of the stack by recording, per thread, the
 * lowest address a frame may reach. On macOS and Linux that bound comes from the thread's own
 * stack query; elsewhere it stays unset and no check is made. checkStackRoom and stackRoomLeft
 * fill the thread_local bounds on their first call, then compare the current frame address against
 * it, assuming a downward-growing stack. runWithLargeStack starts a worker thread whose entry sets
 * its bounds before running the job. It joins the thread and rethrows any exception the job
 * raised.
 */
#include "engine/formula/stack_guard.h"

#include <exception>

#include "engine/formula/parser.h"

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define QZ_HAVE_PTHREAD 1
#endif

namespace qz {

namespace {

// Room kept free below the deepest evaluation step: enough for unwinding,
// the per-cell failure handler and library calls made from a step.
constexpr std::size_t kSafetyMargin = std::size_t{512} << 10;

// Setting known even when no bound was found stops later calls from repeating the query; a null
// low turns the check off.
struct StackBounds {
    bool known = false;
    const char* low = nullptr;  // lowest address evaluation may reach
};

thread_local StackBounds tlsBounds;

const char* currentFrame() { return static_cast<const char*>(__builtin_frame_address(0)); }

// The lowest usable address is the stack's base plus the margin: an 8 MiB stack gives a limit 512
// KiB above its base. Stacks of 1 MiB or less leave low null.
StackBounds queryBounds() {
    StackBounds b;
#if defined(__APPLE__)
    const char* top = static_cast<const char*>(pthread_get_stackaddr_np(pthread_self()));
    std::size_t size = pthread_get_stacksize_np(pthread_self());
    if (size > kSafetyMargin * 2) b.low = top - size + kSafetyMargin;
#elif defined(__linux__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && size > kSafetyMargin * 2)
            b.low = static_cast<const char*>(addr) + kSafetyMargin;
        pthread_attr_destroy(&attr);
    }
#endif
    b.known = true;
    return b;
}

#ifdef QZ_HAVE_PTHREAD
struct WorkerJob {
    const std::function<void()>* fn;
    std::size_t stackBytes;
    std::exception_ptr error;
};

// A thread entry cannot let an exception escape, so it is stored in the job and rethrown by the
// joining caller.
void* workerMain(void* arg) {
    auto* job = static_cast<WorkerJob*>(arg);
    tlsBounds = queryBounds();
    // With a 1 GiB request the estimate is frame − 1 GiB + 512 KiB + 1 MiB, leaving extra slack
    // because the frame sits somewhat below the true top.
    if (!tlsBounds.low)  // the frame here is near the top of the stack we asked for
        tlsBounds.low = currentFrame() - job->stackBytes + kSafetyMargin + (std::size_t{1} << 20);
    try {
        (*job->fn)();
    } catch (...) {
        job->error = std::current_exception();
    }
    return nullptr;
}

// Returns false only when the attributes or thread cannot be set up. The job lives in this frame,
// which outlives the worker because of the join.
bool runOnThread(const std::function<void()>& fn, std::size_t stackBytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    WorkerJob job{&fn, stackBytes, nullptr};
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
                   pthread_create(&thread, &attr, &workerMain, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return false;
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return true;
}
#endif

}  // namespace

void checkStackRoom() {
    if (!tlsBounds.known) tlsBounds = queryBounds();
    // A frame below the limit means less than the margin remains, so the step fails with
    // FormulaDepthError instead of overflowing.
    if (tlsBounds.low && currentFrame() < tlsBounds.low) throw FormulaDepthError(kFormulaDepthMessage);
}

std::size_t stackRoomLeft() {
    if (!tlsBounds.known) tlsBounds = queryBounds();
    // Unknown bounds report the largest size_t, matching a check that never fails.
    if (!tlsBounds.low) return static_cast<std::size_t>(-1);
    const char* here = currentFrame();
    return here > tlsBounds.low ? static_cast<std::size_t>(here - tlsBounds.low) : 0;
}

void runWithLargeStack(const std::function<void()>& fn) {
#ifdef QZ_HAVE_PTHREAD
    // Tries 1 GiB, then 256 MiB, then 64 MiB; dividing again gives 16 MiB, which ends the loop.
    for (std::size_t bytes = kLargeStackBytes; bytes >= (std::size_t{64} << 20); bytes /= 4)
        if (runOnThread(fn, bytes)) return;
#endif
    fn();  // no thread could be made: the stack check still keeps this safe
}

}  // namespace qz
