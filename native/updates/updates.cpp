#include "updates/updates.hpp"

#include <fstream>
#include <system_error>
#include <variant>

#include "updates/package_check.hpp"

namespace kestrelin::updates {
namespace {

using http::HttpResponse;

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
    http::HttpRequest feed_request{
        .method = "GET", .url = m_settings.feed_url, .accept = "application/json"};
    auto feed = co_await m_host.fetch(Transfer::Feed, std::move(feed_request));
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
        std::scoped_lock slot(m_slot);
        if (m_downloaded && m_downloaded->update.version.text() == version) {
            co_return std::nullopt;
        }
    }

    auto downloaded = co_await download(std::move(release));
    if (auto* failure = std::get_if<std::string>(&downloaded)) {
        co_return std::move(*failure);
    }
    {
        std::scoped_lock slot(m_slot);
        m_downloaded = std::get<Downloaded>(std::move(downloaded));
    }
    m_host.announce(version);
    co_return std::nullopt;
}

runtime::Task<std::variant<Downloaded, std::string>> Updates::download(Release release) {
    auto folder = m_settings.download_folder.value_or(temp_folder());
    auto file = PackageFile::create(folder);
    if (!file) {
        co_return "the update cannot be stored in " + folder.string();
    }
    // The body goes to the file and the hash piece by piece, on the client's thread, while this
    // task waits; a download that breaks off goes on from where it stopped when the server can.
    auto hasher = std::make_unique<PackageHasher>();
    bool written = true;
    std::optional<std::uint16_t> status;
    for (int resumptions = 0;; ++resumptions) {
        const std::uint64_t from = file->size();
        http::HttpRequest request{
            .method = "GET",
            .url = release.url,
            .accept = "application/octet-stream",
            .body_sink =
                [&file, &hasher, &written](std::string_view piece) {
                    written = written && file->append(piece);
                    if (written) {
                        hasher->update(piece);
                    }
                    return written;
                },
            .resume_from = from,
        };
        auto answer = co_await m_host.fetch(Transfer::Package, std::move(request));
        if (!written) {
            co_return "the update cannot be stored in " + folder.string();
        }
        if (const auto* response = std::get_if<HttpResponse>(&answer)) {
            status = response->status;
            break;
        }
        if (file->size() == from || resumptions >= package_resumptions) {
            co_return "the update could not be downloaded";
        }
    }
    if (!is_success(*status)) {
        co_return "the update download answered with status " + std::to_string(*status);
    }
    auto hash = hasher->finish();
    if (auto refused = verify_package(release, hash, file->head(package_head_size))) {
        co_return std::move(*refused);
    }
    co_return Downloaded{std::move(release), std::move(*file)};
}

runtime::Task<InstallResult> Updates::install(bool visible) {
    auto held = co_await m_work_lock.lock();
    std::optional<Downloaded> release;
    {
        std::scoped_lock slot(m_slot);
        release.swap(m_downloaded);
    }
    if (!release) {
        co_return InstallResult{InstallOutcome::NothingReady, {}};
    }
    auto version = release->update.version.text();
    leave_note(visible, version);

    // The package is verified again on the copy that is installed, right before it is.
    CopyCheck check = [this, &update = release->update](const PackageHash& hash,
                                                        std::string_view head) {
        return verify_package(update, hash, head);
    };
    auto failure =
        co_await m_host.install(m_settings.kind, release->package.fd(), std::move(check));
    if (!failure && !visible && m_host.window_visible()) {
        // The window was opened while the package was written: a silent restart now would take
        // it from under the user. The release stays ready; the restart comes at a wake-up that
        // finds the window hidden again, or when the user asks for it.
        forget_note();
        {
            std::scoped_lock slot(m_slot);
            if (!m_downloaded) {
                m_downloaded = std::move(release);
            }
        }
        co_return InstallResult{InstallOutcome::Postponed, {}};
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
        std::scoped_lock slot(m_slot);
        // A release stays ready so the user can try again; nothing else can have filled the
        // slot meanwhile, since checks wait for the work lock.
        if (!m_downloaded) {
            m_downloaded = std::move(release);
        }
    }
    co_return InstallResult{InstallOutcome::Failed, std::move(*failure)};
}

std::optional<std::string> Updates::verify_package(const Release& release, const PackageHash& hash,
                                                   std::string_view head) const {
    if (!m_settings.key) {
        return "the update public key is not set";
    }
    if (auto refused =
            verify_hash(*m_settings.key, release.signature, hash, release.version.text())) {
        return refused;
    }
    // The signature verified, so its trusted comment reads and is the publisher's own.
    auto signature = Signature::read(release.signature);
    return check_package_kind(m_settings.kind, signature ? signature->trusted_comment : "", head,
                              m_settings.check_format);
}

UpdateState Updates::state() const {
    std::scoped_lock slot(m_slot);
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
