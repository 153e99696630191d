#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace kestrelin::glib {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

// Owning pointers for GLib values, so no path can leak or free twice.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Collects a GError out-parameter: `g_call(..., error.out())`.
class ErrorSlot {
  public:
    GError** out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    const char* message() const { return m_error != nullptr ? m_error->message : ""; }
    const GError* get() const { return m_error; }
    // Hands the error on to an owner of its own.
    GErrorPtr take() { return GErrorPtr(std::exchange(m_error, nullptr)); }
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (m_error != nullptr) {
            g_error_free(m_error);
        }
    }

  private:
    GError* m_error = nullptr;
};

}  // namespace kestrelin::glib
