#include "shell/window_memory.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "shell/main_window.hpp"
#include "window_state/window_state.hpp"

namespace kestrelin::shell {
namespace {

using window_state::Size;
using window_state::WindowState;

constexpr const char* memory_key = "kestrelin-window-memory";
// Changes come in bursts while the user drags a border: the state is written once they stop.
constexpr guint save_delay_ms = 500;

struct Memory {
    std::filesystem::path file;
    WindowState state;
    WindowState saved;
    guint pending = 0;

    void save_now() {
        if (pending != 0) {
            g_source_remove(pending);
            pending = 0;
        }
        if (state == saved) {
            return;
        }
        // A state that cannot be written is only not remembered: the window works on.
        if (!window_state::save(file, state)) {
            saved = state;
        }
    }

    void save_soon() {
        if (pending == 0 && state != saved) {
            pending = g_timeout_add(save_delay_ms, &Memory::on_save_due, this);
        }
    }

    static gboolean on_save_due(gpointer data) {
        auto* self = static_cast<Memory*>(data);
        self->pending = 0;
        self->save_now();
        return G_SOURCE_REMOVE;
    }

    ~Memory() {
        if (pending != 0) {
            g_source_remove(pending);
        }
    }
};

Memory* memory_of(GtkWindow* window) {
    return static_cast<Memory*>(g_object_get_data(G_OBJECT(window), memory_key));
}

// A maximised, full-screen or tiled window has the desktop's size, not the user's.
bool sized_by_desktop(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface == nullptr) {
        return gtk_window_is_maximized(window) != FALSE;
    }
    const GdkWindowState state = gdk_window_get_state(surface);
    return (state &
            (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
             GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
             GDK_WINDOW_STATE_LEFT_TILED | GDK_WINDOW_STATE_RIGHT_TILED)) != 0;
}

// The room on the monitor the window is on, or, before it is anywhere, on the first monitor the
// desktop names (its primary one where it has one).
std::optional<Size> screen_room(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
        monitor = gdk_display_get_monitor_at_window(display, surface);
    }
    if (monitor == nullptr) {
        monitor = gdk_display_get_primary_monitor(display);
    }
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) {
        return std::nullopt;
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return Size{.width = area.width, .height = area.height};
}

// What the window draws around its content itself (the title bar, where the toolkit draws the
// decorations, as on Wayland), from where the content sits in the shown window. The shadow
// around such a window is not part of it: it is taken as as wide below as above.
Size own_decorations(GtkWindow* window) {
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (content == nullptr || surface == nullptr) {
        return {};
    }
    GtkAllocation inner{};
    gtk_widget_get_allocation(content, &inner);
    const int below = gdk_window_get_height(surface) - (inner.y + inner.height);
    return {.width = 0, .height = std::max(0, inner.y - std::max(0, below))};
}

// The size to open with on the window's screen, its own decorations left room for.
Size fitted(GtkWindow* window, Size wanted) {
    const auto room = screen_room(window);
    if (!room) {
        return window_state::fit(wanted, minimum_inner_size, wanted);
    }
    const Size decorations = own_decorations(window);
    return window_state::fit(
        wanted, minimum_inner_size,
        {.width = room->width - decorations.width, .height = room->height - decorations.height});
}

void on_size_allocate(GtkWidget* widget, GdkRectangle* /*allocation*/, gpointer data) {
    auto* window = GTK_WINDOW(widget);
    if (!gtk_widget_get_mapped(widget) || sized_by_desktop(window)) {
        return;
    }
    auto* memory = static_cast<Memory*>(data);
    gtk_window_get_size(window, &memory->state.size.width, &memory->state.size.height);
    memory->save_soon();
}

gboolean on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event, gpointer data) {
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
        auto* memory = static_cast<Memory*>(data);
        memory->state.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        memory->save_soon();
    }
    return FALSE;
}

// Once the window is on a monitor, with its decorations drawn, a size larger than that monitor
// is brought inside it.
gboolean on_map(GtkWidget* widget, GdkEvent* /*event*/, gpointer /*data*/) {
    auto* window = GTK_WINDOW(widget);
    if (sized_by_desktop(window)) {
        return FALSE;
    }
    Size now;
    gtk_window_get_size(window, &now.width, &now.height);
    const Size inside = fitted(window, now);
    if (inside != now) {
        gtk_window_resize(window, inside.width, inside.height);
    }
    return FALSE;
}

}  // namespace

void remember_window_state(GtkWindow* window, std::filesystem::path file) {
    auto* memory = new Memory{.file = std::move(file)};
    gtk_window_get_default_size(window, &memory->state.size.width, &memory->state.size.height);
    if (auto kept = window_state::load(memory->file)) {
        memory->saved = *kept;
        memory->state = *kept;
        memory->state.size = fitted(window, kept->size);
        gtk_window_set_default_size(window, memory->state.size.width, memory->state.size.height);
        if (kept->maximized) {
            gtk_window_maximize(window);
        }
    }
    g_object_set_data_full(
        G_OBJECT(window), memory_key, memory,
        +[](gpointer data) { delete static_cast<Memory*>(data); });
    g_signal_connect(window, "size-allocate", G_CALLBACK(on_size_allocate), memory);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), memory);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    // Hidden to the tray or closed: written at once, as the program may end while hidden.
    g_signal_connect_swapped(window, "unmap", G_CALLBACK(+[](Memory* self) { self->save_now(); }),
                             memory);
}

void save_window_state(GtkWindow* window) {
    if (window == nullptr) {
        return;
    }
    if (auto* memory = memory_of(window)) {
        memory->save_now();
    }
}

}  // namespace kestrelin::shell
