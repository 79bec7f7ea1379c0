// Copy-on-write holder: copies share the value until one of them writes.
// Workbook copies (one per edit, up to 80 kept for undo) share every sheet,
// list and block of cells they do not change.
#pragma once

#include <memory>
#include <utility>

namespace qz {

template <class T>
class Cow {
public:
    Cow() : p_(std::make_shared<T>()) {}
    Cow(T value) : p_(std::make_shared<T>(std::move(value))) {}  // NOLINT: implicit by design

    const T& get() const { return *p_; }
    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }

    // Write access: detaches from other copies first.
    T& mut() {
        if (p_.use_count() > 1) p_ = std::make_shared<T>(*p_);
        return *p_;
    }
    void set(T value) { p_ = std::make_shared<T>(std::move(value)); }
    bool sharedWith(const Cow& o) const { return p_ == o.p_; }

private:
    std::shared_ptr<T> p_;
};

}  // namespace qz
