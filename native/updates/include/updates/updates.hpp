#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "bridge/json.hpp"
#include "http/http_client.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/task.hpp"
#include "runtime/worker_pool.hpp"
#include "updates/feed.hpp"
#include "updates/installer.hpp"
#include "updates/minisign.hpp"
#include "updates/note.hpp"
#include "updates/package_file.hpp"

namespace kestrelin::updates {

inline constexpr std::chrono::seconds first_check_delay{30};
inline constexpr std::chrono::seconds wake_interval{600};
inline constexpr std::chrono::seconds check_interval{21600};
inline constexpr std::string_view feed_path = "/downloads/desktop/latest.json";
inline constexpr std::string_view note_name = "window-after-update";

// One verified release that waits to be installed. The package waits on the disk, in a file
// that only this process holds, not in memory: a package is far larger than anything else the
// program keeps, and may wait days for the user to restart.
struct Downloaded {
    Release update;
    PackageFile package;
};

// A package download that breaks off after some progress goes on from where it stopped, this many
// times at most.
inline constexpr int package_resumptions = 5;

// The status the UI reads: {"enabled": true, "ready": version or null}.
struct UpdateState {
    bool enabled = true;
    std::optional<std::string> ready;

    bridge::Json to_json() const;
};

struct Settings {
    std::string feed_url;  // the update origin followed by feed_path
    // Nothing when the build's key setting holds no minisign public key: every check then fails.
    std::optional<PublicKey> key;
    Version running;
    PackageKind kind = PackageKind::Unknown;
    // The program's folder for local data; nothing when it cannot be found.
    std::optional<std::filesystem::path> data_folder;
    // Where a downloaded package waits, in a file without a name; nothing: temp_folder() at the
    // time of each download.
    std::optional<std::filesystem::path> download_folder;
    // Whether a package must also start as a file of this copy's kind does (release builds; test
    // builds install stand-ins).
    bool check_format = false;
};

// The two kinds of transfer, each with limits of its own: the feed is small and quick; a package
// is large and may come slowly, from elsewhere through redirects.
enum class Transfer { Feed, Package };

// What the service needs from the program around it. The calls come from worker threads.
class Host {
  public:
    virtual ~Host() = default;
    // A GET under the limits of `kind`.
    virtual runtime::Task<http::HttpResult> fetch(Transfer kind, http::HttpRequest request) = 0;
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Waits; false when the wait was cut short because the program is ending.
    virtual runtime::Task<bool> sleep(std::chrono::seconds duration) = 0;
    // Whether the main window exists and is shown.
    virtual bool window_visible() const = 0;
    // Tells the UI that `version` waits to be installed (the event update-ready).
    virtual void announce(const std::string& version) = 0;
    // Installs the package read from the open file `package` for this copy's kind, asking `check`
    // about the copy it installs from (installer.hpp); nothing on success, else the reason.
    virtual runtime::Task<std::optional<std::string>> install(PackageKind kind, int package,
                                                              CopyCheck check) = 0;
    // Ends this run and starts the same executable again with the same arguments once this
    // process has ended; nothing when that is under way, else the reason.
    virtual std::optional<std::string> restart() = 0;
};

// How an install ended. Postponed: a silent install found the window shown right before the
// restart; the release is still ready.
enum class InstallOutcome { NothingReady, Failed, Restarting, Postponed };
struct InstallResult {
    InstallOutcome outcome;
    std::string message;  // the reason, when it failed
};

// The update service: checks the feed, downloads and verifies a newer release, keeps it in
// memory and installs it. Checks and installs run one at a time, in the order they asked.
class Updates {
  public:
    Updates(Settings settings, Host& host, runtime::WorkerPool& workers);
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    // Starts the background task and returns at once.
    void start();
    // The background task itself: the first check after first_check_delay, then a wake-up every
    // wake_interval and a check every check_interval. Ends only when the host's sleep does.
    runtime::Task<void> background();

    // Nothing on success, else the reason.
    runtime::Task<std::optional<std::string>> check_and_download();
    runtime::Task<InstallResult> install(bool visible);
    UpdateState state() const;

    // The note that carries the window's visibility across a restart.
    std::optional<std::filesystem::path> note_path() const;
    void leave_note(bool visible, const std::string& version) const;
    void forget_note() const;
    // Reads and deletes the note; called once at start-up, before start().
    WindowAfterUpdate window_after_update();

    bool install_failed() const { return m_install_failed.load(); }

  private:
    runtime::Task<std::optional<std::string>> check_locked();
    // Downloads the release's package into a private file, hashing it as it comes.
    runtime::Task<std::variant<Downloaded, std::string>> download(Release release);
    // Checks a package, by its hash and first bytes, against its release's signature and this
    // copy's kind.
    std::optional<std::string> verify_package(const Release& release, const PackageHash& hash,
                                              std::string_view head) const;

    Settings m_settings;
    Host& m_host;
    runtime::WorkerPool& m_workers;

    mutable std::mutex m_slot;  // held only to read, take or replace m_downloaded
    std::optional<Downloaded> m_downloaded;
    runtime::AsyncMutex m_work_lock;
    std::atomic<bool> m_install_failed{false};
};

}  // namespace kestrelin::updates
