#include "updates/updates.hpp"

#include <fstream>
#include <system_error>
#include <variant>

namespace kestrelin::updates {
namespace {

using session::HttpResponse;
using session::HttpResult;

constexpr std::size_t note_read_limit = 4096;

bool is_success(std::uint16_t status) {
    return status >= 200 && status <= 299;
}

std::optional<std::uint64_t> unix_seconds(std::chrono::system_clock::time_point at) {
    auto since = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    if (since < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(since);
}

}  // namespace

bridge::Json UpdateState::to_json() const {
    bridge::Json out = bridge::Json::object();
    out["enabled"] = enabled;
    out["ready"] = ready ? bridge::Json(*ready) : bridge::Json(nullptr);
    return out;
}

Updates::Updates(Settings settings, Host& host, runtime::WorkerPool& workers)
    : m_settings(std::move(settings)), m_host(host), m_workers(workers), m_work_lock(workers) {}

void Updates::start() {
    m_workers.post([this] { runtime::spawn(background()); });
}

runtime::Task<void> Updates::background() {
    if (!co_await m_host.sleep(first_check_delay)) {
        co_return;
    }
    std::optional<std::chrono::system_clock::time_point> last_check;
    bool check_due = true;
    for (;;) {
        if (check_due) {
            last_check = m_host.now();
            // A failed check is dropped: the next one comes at the next check interval.
            (void)co_await check_and_download();
        }
        if (!m_install_failed.load() && m_settings.kind == PackageKind::AppImage &&
            !m_host.window_visible()) {
            // A failure has set install_failed; nothing more to do with it here.
            (void)co_await install(false);
        }
        if (!co_await m_host.sleep(wake_interval)) {
            co_return;
        }
        auto now = m_host.now();
        // A clock that went back cannot say how long ago the check was: check again.
        check_due = !last_check || now < *last_check || now - *last_check >= check_interval;
    }
}

runtime::Task<std::optional<std::string>> Updates::check_and_download() {
    auto held = co_await m_work_lock.lock();
    co_return co_await check_locked();
}

runtime::Task<std::optional<std::string>> Updates::check_locked() {
    if (!m_settings.key) {
        co_return "the update public key is not set";
    }
    std::string feed_url = m_settings.feed_url;
    std::string json_type = "application/json";
    auto feed = co_await m_host.get(std::move(feed_url), std::move(json_type));
    const auto* feed_answer = std::get_if<HttpResponse>(&feed);
    if (feed_answer == nullptr) {
        co_return "the update feed could not be reached";
    }
    auto read =
        read_feed(feed_answer->status, feed_answer->body, m_settings.kind, m_settings.running);
    if (const auto* failure = std::get_if<FeedFailure>(&read)) {
        co_return failure->message;
    }
    if (std::holds_alternative<NoUpdate>(read)) {
        co_return std::nullopt;
    }
    auto release = std::get<Release>(std::move(read));
    auto version = release.version.text();
    {
        std::lock_guard slot(m_slot);
        if (m_downloaded && m_downloaded->update.version.text() == version) {
            co_return std::nullopt;
        }
    }

    std::string package_url = release.url;
    std::string package_type = "application/octet-stream";
    auto package = co_await m_host.get(std::move(package_url), std::move(package_type));
    auto* package_answer = std::get_if<HttpResponse>(&package);
    if (package_answer == nullptr) {
        co_return "the update could not be downloaded";
    }
    if (!is_success(package_answer->status)) {
        co_return "the update download answered with status " +
            std::to_string(package_answer->status);
    }
    if (auto refused = verify(*m_settings.key, release.signature, package_answer->body, version)) {
        co_return refused;
    }
    {
        std::lock_guard slot(m_slot);
        m_downloaded = Downloaded{std::move(release), std::move(package_answer->body)};
    }
    m_host.announce(version);
    co_return std::nullopt;
}

runtime::Task<InstallResult> Updates::install(bool visible) {
    auto held = co_await m_work_lock.lock();
    std::optional<Downloaded> release;
    {
        std::lock_guard slot(m_slot);
        release.swap(m_downloaded);
    }
    if (!release) {
        co_return InstallResult{InstallOutcome::NothingReady, {}};
    }
    auto version = release->update.version.text();
    leave_note(visible, version);

    std::optional<std::string> failure;
    if (!m_settings.key) {
        failure = "the update public key is not set";
    } else {
        failure = verify(*m_settings.key, release->update.signature, release->bytes, version);
    }
    if (!failure) {
        failure = co_await m_host.install(m_settings.kind, release->bytes);
    }
    if (!failure) {
        failure = m_host.restart();
    }
    if (!failure) {
        co_return InstallResult{InstallOutcome::Restarting, {}};
    }

    forget_note();
    m_install_failed.store(true);
    {
        std::lock_guard slot(m_slot);
        // A release stays ready so the user can try again; nothing else can have filled the
        // slot meanwhile, since checks wait for the work lock.
        if (!m_downloaded) {
            m_downloaded = std::move(release);
        }
    }
    co_return InstallResult{InstallOutcome::Failed, std::move(*failure)};
}

UpdateState Updates::state() const {
    std::lock_guard slot(m_slot);
    UpdateState out;
    if (m_downloaded) {
        out.ready = m_downloaded->update.version.text();
    }
    return out;
}

std::optional<std::filesystem::path> Updates::note_path() const {
    if (!m_settings.data_folder) {
        return std::nullopt;
    }
    return *m_settings.data_folder / note_name;
}

void Updates::leave_note(bool visible, const std::string& version) const {
    auto path = note_path();
    if (!path) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    auto now = unix_seconds(m_host.now()).value_or(0);
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << note_text(visible, now, version);
}

void Updates::forget_note() const {
    if (auto path = note_path()) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

WindowAfterUpdate Updates::window_after_update() {
    auto path = note_path();
    if (!path) {
        return WindowAfterUpdate::NoInstruction;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        return WindowAfterUpdate::NoInstruction;
    }
    // A note is a few dozen bytes; a larger file is read only as far as a note can reach.
    std::string text(note_read_limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    in.close();
    forget_note();
    auto reading = read_note(text, unix_seconds(m_host.now()), m_settings.running.text());
    if (reading.window != WindowAfterUpdate::NoInstruction && reading.install_failed) {
        m_install_failed.store(true);
    }
    return reading.window;
}

}  // namespace kestrelin::updates
