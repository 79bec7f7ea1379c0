// A pointer to an immutable, reference-counted object whose count lives in
// the object itself: one word where std::shared_ptr takes two, so the values
// and cells that hold one stay small. Copying and releasing are safe from
// several threads at once, as for std::shared_ptr; the object never changes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qz {

template <class T>
class SharedRef {
public:
    SharedRef() = default;
    SharedRef(std::nullptr_t) {}  // NOLINT: like a null pointer

    // A new object built from `args`.
    template <class... A>
    static SharedRef make(A&&... args) {
        SharedRef r;
        r.box_ = new Box(std::forward<A>(args)...);
        return r;
    }

    SharedRef(const SharedRef& o) noexcept : box_(o.box_) {
        if (box_) box_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedRef(SharedRef&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
    SharedRef& operator=(const SharedRef& o) noexcept {
        SharedRef(o).swap(*this);
        return *this;
    }
    SharedRef& operator=(SharedRef&& o) noexcept {
        SharedRef(std::move(o)).swap(*this);
        return *this;
    }
    ~SharedRef() {
        if (box_ && box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
    }

    const T& operator*() const { return box_->value; }
    const T* operator->() const { return &box_->value; }
    const T* get() const { return box_ ? &box_->value : nullptr; }
    explicit operator bool() const { return box_ != nullptr; }
    void reset() { SharedRef().swap(*this); }
    void swap(SharedRef& o) noexcept { std::swap(box_, o.box_); }
    // How many holders share the object (0 for a null pointer).
    std::uint64_t use_count() const { return box_ ? box_->refs.load(std::memory_order_relaxed) : 0; }

    friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.box_ == b.box_; }
    friend bool operator==(const SharedRef& a, std::nullptr_t) { return a.box_ == nullptr; }

private:
    struct Box {
        template <class... A>
        explicit Box(A&&... args) : value(std::forward<A>(args)...) {}
        std::atomic<std::uint64_t> refs{1};
        const T value;
    };
    Box* box_ = nullptr;
};

}  // namespace qz
