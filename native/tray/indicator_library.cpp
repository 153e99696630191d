#include "tray/indicator_library.hpp"

#include <dlfcn.h>

namespace kestrelin::tray {
namespace {

template <typename Function>
bool resolve(void* handle, const char* symbol, Function& out) {
    // dlsym gives an object pointer; POSIX guarantees it converts to a function pointer.
    out = reinterpret_cast<Function>(dlsym(handle, symbol));  // NOLINT(*-reinterpret-cast)
    return out != nullptr;
}

}  // namespace

std::variant<IndicatorLibrary, std::string> load_indicator_library(
    std::span<const std::string> names) {
    std::string reasons;
    for (const auto& name : names) {
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // Only the event-loop thread loads libraries, once, at start-up.
            const char* why = dlerror();  // NOLINT(concurrency-mt-unsafe)
            reasons += (reasons.empty() ? "" : "; ") + std::string(why != nullptr ? why : name);
            continue;
        }
        IndicatorLibrary library;
        if (resolve(handle, "app_indicator_new_with_path", library.new_with_path) &&
            resolve(handle, "app_indicator_set_status", library.set_status) &&
            resolve(handle, "app_indicator_set_menu", library.set_menu) &&
            resolve(handle, "app_indicator_set_title", library.set_title)) {
            return library;  // stays loaded: the icon lives until the process ends
        }
        reasons += (reasons.empty() ? "" : "; ") + name + ": missing AppIndicator functions";
        dlclose(handle);
    }
    if (names.empty()) {
        reasons = "no library named";
    }
    return "cannot load the tray library (" + reasons + ")";
}

}  // namespace kestrelin::tray
