/*
 * Exercises the tray code in layers: loading the indicator library by name, keeping the tray image
 * on disk, and building and activating the menu. The image test and the first loading test need a
 * real indicator library, since they open the first entry of indicator_libraries; the menu test
 * needs a display and is skipped without one. Clicks are observed through Counts, which the
 * handlers from counting() change by reference. The tests create icons but never show them, so no
 * indicator is put on the desktop.
 */
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "tray/indicator_library.hpp"
#include "tray/tray_icon.hpp"

namespace kestrelin::tray {
namespace {

TEST(IndicatorLibrary, LoadsTheFirstLibraryThatOpens) {
    // The first name is one that cannot be opened, so success here shows that the loader goes on
    // to the next name after a failure.
    const std::vector<std::string> names{"libkestrelin-no-such-indicator.so.1",
                                         indicator_libraries[0]};
    auto loaded = load_indicator_library(names);
    ASSERT_TRUE(std::holds_alternative<IndicatorLibrary>(loaded)) << std::get<std::string>(loaded);
    const auto& library = std::get<IndicatorLibrary>(loaded);
    EXPECT_NE(library.new_with_path, nullptr);
    EXPECT_NE(library.set_menu, nullptr);
}

TEST(IndicatorLibrary, NamesEveryLibraryThatFailed) {
    const std::vector<std::string> names{"libkestrelin-missing-a.so.1",
                                         "libkestrelin-missing-b.so.1"};
    auto loaded = load_indicator_library(names);
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    const auto& reason = std::get<std::string>(loaded);
    // A search from the end limited to position 0 can match only at the very start, so this is a
    // prefix check.
    EXPECT_EQ(reason.rfind("cannot load the tray library (", 0), 0U) << reason;
    EXPECT_NE(reason.find("libkestrelin-missing-a.so.1"), std::string::npos) << reason;
    EXPECT_NE(reason.find("libkestrelin-missing-b.so.1"), std::string::npos) << reason;
}

TEST(IndicatorLibrary, AGeneralLibraryWithoutTheFunctionsIsRefused) {
    const std::vector<std::string> names{"libz.so.1"};
    auto loaded = load_indicator_library(names);
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    EXPECT_NE(std::get<std::string>(loaded).find("libz.so.1: missing AppIndicator functions"),
              std::string::npos);
}

// The desktop reads the tray image from a file: the first start writes it, later starts with the
// same image leave the file alone (no write at every start), and a changed file is put right.
TEST(TrayImage, IsWrittenOnlyWhenTheFileDoesNotHoldIt) {
    const std::vector<std::string> names{indicator_libraries[0]};
    auto loaded = load_indicator_library(names);
    ASSERT_TRUE(std::holds_alternative<IndicatorLibrary>(loaded)) << std::get<std::string>(loaded);
    const auto& library = std::get<IndicatorLibrary>(loaded);
    gchar* made = g_dir_make_tmp("kestrelin-tray-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    // The "tray" subfolder does not exist yet, so the first create() also covers making it.
    const std::string folder = std::string(made) + "/tray";
    g_free(made);
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    gdk_pixbuf_fill(image, 0x2050a0ffU);
    // The returned icon is dropped at once: what the test looks at is the file that write_image
    // leaves behind.
    auto create = [&] {
        TrayIcon::create(
            library,
            TraySetup{
                .id = "main", .tooltip = "Kestrelin", .image = image, .image_folder = folder});
    };
    // Takes the first entry of the folder, so the test need not know the file name write_image
    // chooses. A missing or empty folder gives an empty string.
    auto file_in_folder = [&] {
        GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
        const gchar* name = dir != nullptr ? g_dir_read_name(dir) : nullptr;
        std::string file = name != nullptr ? folder + "/" + name : std::string();
        if (dir != nullptr) {
            g_dir_close(dir);
        }
        return file;
    };
    // Nanoseconds are compared too, because two writes within one second would look the same by
    // seconds alone.
    auto modified = [](const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0);
        return std::pair{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    };

    create();
    const std::string file = file_in_folder();
    ASSERT_FALSE(file.empty());
    const auto first = modified(file);
    create();
    EXPECT_EQ(modified(file), first) << "the same image was written again";

    // The length -1 makes GLib measure the text up to its terminating null. The bytes no longer
    // equal the encoded PNG, so the next create() has to replace them.
    ASSERT_TRUE(g_file_set_contents(file.c_str(), "not an image", -1, nullptr));
    create();
    GdkPixbuf* back = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(back), 32);
    g_object_unref(back);

    g_object_unref(image);
    // g_rmdir removes only empty directories, hence the order: the file, then "tray", then the
    // temporary parent, cut from the path at its last slash.
    g_remove(file.c_str());
    g_rmdir(folder.c_str());
    g_rmdir(folder.substr(0, folder.rfind('/')).c_str());
}

struct Counts {
    int open = 0;
    int quit = 0;
};

// The handlers keep a reference to `counts`, which must outlive them.
MenuHandlers counting(Counts& counts) {
    return {[&counts] { ++counts.open; }, [&counts] { ++counts.quit; }};
}

TEST(MenuItems, OnlyTheTwoIdsAct) {
    Counts counts;
    const auto handlers = counting(counts);
    // Ids must match exactly: "Open" differs in case and "quit " has a trailing space, so two of
    // the six ids act, once each.
    for (const char* id : {"open", "quit", "", "Open", "settings", "quit "}) {
        handle_menu_item(id, handlers);
    }
    EXPECT_EQ(counts.open, 1);
    EXPECT_EQ(counts.quit, 1);
}

class Menu : public ::testing::Test {
  protected:
    void SetUp() override {
        if (gtk_init_check(nullptr, nullptr) == FALSE) {
            GTEST_SKIP() << "no display";
        }
    }
};

TEST_F(Menu, HoldsExactlyTheTwoShownItemsInOrder) {
    Counts counts;
    // The menu items are connected to the address of `handlers`, not to a copy, so it has to live
    // as long as the menu.
    const auto handlers = counting(counts);
    GtkMenu* built = menu({"Deschide Kestrelin", "Închide"}, handlers);
    // A new menu has a floating reference; sinking it makes the test its owner until the unref at
    // the end.
    g_object_ref_sink(built);
    GList* children = gtk_container_get_children(GTK_CONTAINER(built));
    ASSERT_EQ(g_list_length(children), 2U);
    std::vector<std::string> labels;
    for (GList* child = children; child != nullptr; child = child->next) {
        auto* widget = GTK_WIDGET(child->data);
        ASSERT_TRUE(GTK_IS_MENU_ITEM(widget));
        EXPECT_FALSE(GTK_IS_SEPARATOR_MENU_ITEM(widget));
        EXPECT_TRUE(gtk_widget_get_visible(widget));
        EXPECT_TRUE(gtk_widget_get_sensitive(widget));
        labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Deschide Kestrelin", "Închide"}));

    // Activation runs the real signal path through the id stored on the item. Index 1 is quit,
    // because children come in the order they were appended.
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(children, 1)));
    EXPECT_EQ(counts.quit, 1);
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(children, 0)));
    EXPECT_EQ(counts.open, 1);
    g_list_free(children);
    g_object_unref(built);
}

TEST(TrayLabels, FailsWithoutAnIconOfThatId) {
    const TrayIcons none;
    EXPECT_EQ(tray_labels(none, "main", {"Open Kestrelin", "Quit"}), "no tray icon");
}

}  // namespace
}  // namespace kestrelin::tray
