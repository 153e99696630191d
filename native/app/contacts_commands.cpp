/*
 * Binds the page's contact commands and carries out the file import, which moves between threads.
 * The import command packs its title and Reply into a heap object and posts it to the event loop,
 * where the file chooser opens. The chooser's response then either answers null or passes the
 * chosen path to a worker, which reads the file and answers with counts or an error. The Reply
 * moves along this path with one owner at a time.
 */
#include <filesystem>
#include <memory>
#include <string>

#include "app/application.hpp"
#include "config/build_config.hpp"
#include "shell/event_loop.hpp"

namespace kestrelin::app {

using bridge::Answer;
using bridge::Arguments;
using bridge::AsyncHandler;
using bridge::Reply;
using bridge::SyncHandler;

namespace {

// Travels as a raw pointer through the posted task and the GTK signal data, neither of which can
// hold a move-only owner. Whoever receives the pointer must wrap it in a unique_ptr again.
struct Choosing {
    Application* app;
    std::string title;
    Reply reply;
};

void import_chosen(Application& app, std::string file, Reply reply) {
    // The pool's tasks are copyable; the answer channel is not.
    auto shared = std::make_shared<Reply>(std::move(reply));
    app.workers.post([&app, file = std::move(file), shared] {
        auto result = app.contacts.import_file(file);
        // The result is a variant: a string is the error message, otherwise it holds the counts.
        // Three cards taken and one passed over would answer {"imported": 3, "skipped": 1}.
        if (const auto* failure = std::get_if<std::string>(&result)) {
            shared->reject(*failure);
            return;
        }
        const auto& count = std::get<contacts::ImportCount>(result);
        shared->resolve({{"imported", count.imported}, {"skipped", count.skipped}});
    });
}

// The desktop's own file chooser (a portal's where the desktop has one), on the event-loop
// thread; the file is read on a worker. Answers null when the user cancels.
void choose_file(Choosing* data) {
    // Takes ownership back from the posted task, until release() below hands it to the response
    // handler.
    std::unique_ptr<Choosing> choosing(data);
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(choosing->title.c_str(), choosing->app->window,
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileFilter* cards = gtk_file_filter_new();
    gtk_file_filter_set_name(cards, "vCard");
    gtk_file_filter_add_mime_type(cards, "text/vcard");
    gtk_file_filter_add_mime_type(cards, "text/x-vcard");
    // Patterns are case-sensitive, hence both spellings; a file passes the filter when any one of
    // its rules matches.
    gtk_file_filter_add_pattern(cards, "*.vcf");
    gtk_file_filter_add_pattern(cards, "*.VCF");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), cards);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         std::unique_ptr<Choosing> choosing(static_cast<Choosing*>(data));
                         // GTK also gives null when the accepted choice has no local path, so that
                         // case is answered like a cancel.
                         gchar* file = response == GTK_RESPONSE_ACCEPT
                                           ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                           : nullptr;
                         if (file == nullptr) {
                             choosing->reply.resolve(nullptr);
                         } else {
                             // The path is copied into a std::string parameter here, so the GLib
                             // buffer can be freed right after.
                             import_chosen(*choosing->app, file, std::move(choosing->reply));
                             g_free(file);
                         }
                         // Drops the reference that gtk_file_chooser_native_new returned; it has
                         // to last until the user responds.
                         g_object_unref(dialog);
                     }),
                     choosing.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// Runs while Application is being constructed, as an argument for its contacts member, so it
// relies on no application state.
std::optional<std::filesystem::path> imported_contacts_file() {
    const char* base = g_get_user_data_dir();
    if (base == nullptr || *base == 0) {
        return std::nullopt;
    }
    return std::filesystem::path(base) / std::string(config::identifier) / "imported-contacts.json";
}

void announce_contacts_changed(Application& app) {
    // The event carries no contact data: the page asks again for the names it shows.
    shell::post_to_event_loop([&app] { app.bridge.emit("contacts-changed", nullptr); });
}

void bind_contacts_commands(Application& app) {
    app.commands.bind("contacts_lookup", AsyncHandler([&app](Arguments args, Reply reply) {
                          reply.resolve(app.contacts.lookup(args.text_list("numbers")));
                      }));
    app.commands.bind("contacts_search", AsyncHandler([&app](Arguments args, Reply reply) {
                          // Started here so that a search does not depend on an earlier command
                          // having done it.
                          app.contacts.start();
                          reply.resolve(app.contacts.search(args.text("query")));
                      }));
    app.commands.bind("contacts_status", SyncHandler([&app](const Arguments&) {
                          return Answer::success(app.contacts.status());
                      }));
    app.commands.bind("contacts_import", AsyncHandler([&app](Arguments args, Reply reply) {
                          // Held by the dialog until it answers; posted tasks are copyable.
                          auto* choosing = new Choosing{&app, args.text("title"), std::move(reply)};
                          shell::post_to_event_loop([choosing] { choose_file(choosing); });
                      }));
    app.commands.bind("contacts_forget", AsyncHandler([&app](Arguments, Reply reply) {
                          auto failure = app.contacts.forget();
                          if (failure) {
                              reply.reject(*failure);
                          } else {
                              reply.resolve(nullptr);
                          }
                      }));
}

}  // namespace kestrelin::app
