#pragma once

#include <condition_variable>
#include <coroutine>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/worker_pool.hpp"
#include "updates/updates.hpp"

namespace kestrelin::updates::testing {

// A folder of its own under the system's temporary folder, removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Sets (or with nothing, unsets) an environment variable for its lifetime; tests change the
// environment only while no thread of theirs runs.
class ScopedVariable {
  public:
    ScopedVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

std::filesystem::path key_file(const std::string& name);  // "test.pub", "other.key", ...
PublicKey test_key();

// Signs `data` with the minisign tool and the named secret key; gives the signature file's text.
std::string minisign_sign(const std::string& data, const std::string& key,
                          const std::string& trusted_comment, bool legacy = false);
std::string base64(const std::string& text);
// The BLAKE2b-512 hash of `data`, as bytes.
std::string blake2b(const std::string& data);
// A prehashed signature file's text with its algorithm marked as legacy ("ED" made "Ed").
std::string as_legacy(const std::string& signature_file);

// Holds whoever awaits it until it is opened; tells when the first one arrived.
class Gate {
  public:
    explicit Gate(runtime::WorkerPool& pool) : m_pool(pool) {}
    struct Awaiter {
        Gate& gate;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return {*this}; }
    void wait_for_arrival();
    void open();

  private:
    runtime::WorkerPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// The world around the service: answers by address, a clock that sleeping moves on, and records
// of what the service did.
class FakeHost : public Host {
  public:
    runtime::Task<http::HttpResult> fetch(Transfer kind, http::HttpRequest request) override;
    std::chrono::system_clock::time_point now() const override;
    runtime::Task<bool> sleep(std::chrono::seconds duration) override;
    bool window_visible() const override { return visible.load(); }
    void announce(const std::string& version) override;
    runtime::Task<std::optional<std::string>> install(PackageKind kind, int package,
                                                      CopyCheck check) override;
    std::optional<std::string> restart() override;

    void answer(const std::string& url, std::uint16_t status, std::string body);
    std::vector<std::string> requests() const;
    std::vector<std::string> announced() const;
    std::vector<std::string> installed() const;
    int restarts() const;

    std::atomic<bool> visible{false};
    // The user opens the window while a package is being installed.
    bool shown_while_installing = false;
    std::optional<std::string> install_error;
    Gate* package_gate = nullptr;  // holds package downloads when set
    std::string package_url = "http://updates.test/package";
    // The next package download breaks off after this many bytes, once.
    std::optional<std::size_t> package_breaks_at;
    // Whether the package's server answers a request from a byte on with that part (206).
    bool package_resumes = true;
    int sleeps_left = 1000;                   // sleep answers false once this runs out
    std::vector<std::chrono::seconds> slept;  // the background task's waits
    std::vector<long long> feed_times;        // clock seconds of each feed request

    mutable std::mutex mutex;
    std::chrono::system_clock::time_point clock{std::chrono::seconds(1'800'000'000)};

  private:
    std::map<std::string, http::HttpResponse> m_answers;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_announced;
    std::vector<std::string> m_installed;
    int m_restarts = 0;
};

inline const std::string feed_url = "http://updates.test/downloads/desktop/latest.json";

Settings test_settings(PackageKind kind = PackageKind::Deb,
                       std::optional<std::filesystem::path> data_folder = std::nullopt);

// A feed document announcing `version` for the package at `url` with `signature`.
std::string feed_document(const std::string& version, const std::string& url,
                          const std::string& signature);

}  // namespace kestrelin::updates::testing
