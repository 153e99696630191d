/*
 * Supplies what the update tests run on: temporary folders and environment variables that undo
 * themselves, packages signed by the minisign program, a gate that holds a coroutine, and a
 * FakeHost that plays network, clock, installer and restart. A test stores answers and settings in
 * the host, Updates calls it from worker threads, and the test reads back what was recorded. The
 * host's records and stored answers are guarded by its mutex, which is not held while a coroutine
 * is suspended.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

namespace kestrelin::updates::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrelin-updates-XXXXXX");
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
    // name only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    // The error-code overload keeps a failed clean-up from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

// No value means that the variable is removed, which differs from setting it to an empty string.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
    // NOLINTBEGIN(concurrency-mt-unsafe): see ScopedVariable
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
    // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name)) {
    // The old value is copied before the change, since the pointer from getenv may not survive
    // setenv. If the variable was not set, m_old stays empty and the destructor removes it again.
    const char* old = std::getenv(m_name.c_str());  // NOLINT(concurrency-mt-unsafe)
    if (old != nullptr) {
        m_old = old;
    }
    set_variable(m_name, value);
}

ScopedVariable::~ScopedVariable() {
    set_variable(m_name, m_old);
}

std::filesystem::path key_file(const std::string& name) {
    // The folder comes from a macro that the build has to define.
    return std::filesystem::path(KESTRELIN_UPDATE_TEST_KEYS) / name;
}

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Quotes text as one shell word. Nothing is special inside single quotes except the quote itself,
// which closes the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

PublicKey test_key() {
    auto key = PublicKey::from_file(read_text(key_file("test.pub")));
    if (!key) {
        throw std::runtime_error("the test public key does not read");
    }
    return *key;
}

std::string minisign_sign(const std::string& data, const std::string& key,
                          const std::string& trusted_comment, bool legacy) {
    // Removed on return, which is fine because the signature comes back as text and does not refer
    // to the file.
    TempFolder folder;
    auto file = folder.path() / "package";
    write_text(file, data);
    return minisign_sign_file(file, key, trusted_comment, legacy);
}

std::string minisign_sign_file(const std::filesystem::path& file, const std::string& key,
                               const std::string& trusted_comment, bool legacy) {
    // The signature goes into a folder of its own, so nothing is written next to the file being
    // signed.
    TempFolder folder;
    auto signature = folder.path() / "package.minisig";
    // Each path and the comment are quoted because the command goes through a shell. Input comes
    // from /dev/null, so a prompt would meet the end of input instead of blocking the test run.
    // The minisign program has to be on the PATH.
    std::string command = "minisign -S -q" + std::string(legacy ? " -l" : "") + " -s " +
                          quoted(key_file(key).string()) + " -m " + quoted(file.string()) + " -x " +
                          quoted(signature.string()) + " -t " + quoted(trusted_comment) +
                          " </dev/null >/dev/null";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the tests sign before any thread starts.
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("minisign could not sign");
    }
    return read_text(signature);
}

std::string base64(const std::string& text) {
    // The length from libsodium includes the terminating NUL: 3 bytes need 5 characters here, and
    // 4 remain after the resize.
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Returns the raw 64-byte hash, not hexadecimal text, computed without a key.
std::string blake2b(const std::string& data) {
    std::string out(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    return out;
}

// Turns the algorithm mark from "ED" (prehashed) into "Ed" (legacy) and leaves the signature bytes
// and the other lines as they were. The result claims a format in which it was not signed, which a
// reader has to notice.
std::string as_legacy(const std::string& signature_file) {
    // The second line is the base64 of "ED", the key id and the signature.
    auto start = signature_file.find('\n') + 1;
    auto end = signature_file.find('\n', start);
    auto line = signature_file.substr(start, end - start);
    // Decoded data is shorter than its base64 text, so the length of the line is room enough: the
    // 74 bytes of a signature take 100 characters. The buffer is cut to the real length before it
    // is encoded again.
    std::string bytes(line.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), line.data(),
                          line.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < 2 || bytes[1] != 'D') {
        throw std::runtime_error("not a prehashed signature");
    }
    bytes.resize(length);
    bytes[1] = 'd';
    return signature_file.substr(0, start) + base64(bytes) + signature_file.substr(end);
}

// Returning false lets the coroutine go on without suspending. The test of m_open and the queueing
// share one lock, so open either finds the waiter in the list or the waiter finds the gate open;
// no wake-up is lost in between.
bool Gate::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
    std::scoped_lock lock(gate.m_mutex);
    if (gate.m_open) {
        return false;
    }
    gate.m_waiting.push_back(waiter);
    gate.m_arrived.notify_all();
    return true;
}

// Blocks the test thread until a coroutine is parked at the gate. Call it before open: afterwards
// nobody queues any more and the condition would stay false.
void Gate::wait_for_arrival() {
    std::unique_lock lock(m_mutex);
    m_arrived.wait(lock, [this] { return !m_waiting.empty(); });
}

// The gate stays open for later arrivals. The waiters are taken out under the lock but posted
// after it is released, and they resume on the pool, so the rest of a download does not run on the
// test's thread.
void Gate::open() {
    std::vector<std::coroutine_handle<>> waiting;
    {
        std::scoped_lock lock(m_mutex);
        m_open = true;
        waiting.swap(m_waiting);
    }
    for (auto waiter : waiting) {
        m_pool.post([waiter] { waiter.resume(); });
    }
}

runtime::Task<http::HttpResult> FakeHost::fetch(Transfer kind, http::HttpRequest request) {
    // A URL without a stored answer behaves like an unreachable server.
    http::HttpResult result = http::TransportError{};
    bool package = false;
    std::optional<std::size_t> breaks_at;
    {
        // The lock covers this block only. It has to be released before the wait at the gate, or a
        // test could not read requests() while a download is held.
        std::scoped_lock lock(mutex);
        m_requests.push_back(request.url + " " + request.accept +
                             (request.resume_from > 0
                                  ? " from " + std::to_string(request.resume_from)
                                  : std::string()) +
                             (kind == Transfer::Feed ? "" : " (package)"));
        if (request.url == feed_url) {
            feed_times.push_back(
                std::chrono::duration_cast<std::chrono::seconds>(clock.time_since_epoch()).count());
        }
        package = request.url == package_url;
        if (auto found = m_answers.find(request.url); found != m_answers.end()) {
            // A copy: the body is moved out further down, and the stored answer must stay whole
            // for the next request.
            result = found->second;
        }
        if (package) {
            // Taken and cleared in one step, so a break hits a single package request and the one
            // that resumes gets through.
            breaks_at = std::exchange(package_breaks_at, std::nullopt);
        }
    }
    if (package && package_gate != nullptr) {
        co_await package_gate->wait();
    }
    auto* response = std::get_if<http::HttpResponse>(&result);
    // With a sink the body goes out in pieces and the response comes back with an empty body;
    // without one it stays in the response. Statuses outside 200 to 299 hand nothing to the sink.
    if (response != nullptr && request.body_sink) {
        std::string body = std::move(response->body);
        response->body.clear();
        if (response->status >= 200 && response->status <= 299) {
            if (request.resume_from > 0) {
                // An offset equal to the size is allowed and yields a 206 with nothing left to
                // send.
                if (!package_resumes || request.resume_from > body.size()) {
                    co_return http::TransportError{};
                }
                body.erase(0, request.resume_from);
                response->status = 206;
            }
            std::string_view rest = body;
            // Counted from where this transfer starts, not from the start of the package.
            // Assigning the error replaces the response inside result, so the response pointer
            // must not be used after this; the body was moved out beforehand.
            if (breaks_at && *breaks_at < rest.size()) {
                rest = rest.substr(0, *breaks_at);
                result = http::TransportError{};
            }
            // In pieces, as a client hands them over.
            while (!rest.empty()) {
                auto piece = rest.substr(0, 7);
                // A sink that returns false stops the transfer, which the caller sees as a
                // transport error.
                if (!request.body_sink(piece)) {
                    co_return http::TransportError{};
                }
                rest.remove_prefix(piece.size());
            }
        }
    }
    co_return result;
}

std::chrono::system_clock::time_point FakeHost::now() const {
    std::scoped_lock lock(mutex);
    return clock;
}

// Does not wait: it records the duration and moves the clock by it. With no sleeps left it returns
// false and leaves the clock alone, which is how a test ends the background loop.
runtime::Task<bool> FakeHost::sleep(std::chrono::seconds duration) {
    std::scoped_lock lock(mutex);
    if (sleeps_left <= 0) {
        co_return false;
    }
    --sleeps_left;
    slept.push_back(duration);
    clock += duration;
    co_return true;
}

void FakeHost::announce(const std::string& version) {
    std::scoped_lock lock(mutex);
    m_announced.push_back(version);
}

runtime::Task<std::optional<std::string>> FakeHost::install(PackageKind /*kind*/, int package,
                                                            CopyCheck check) {
    std::string bytes;
    std::array<char, 4096> buffer{};
    for (off_t at = 0;;) {
        // pread takes its own offset and leaves the file position of the descriptor as it was. End
        // of file and a read error both end the loop.
        auto got = ::pread(package, buffer.data(), buffer.size(), at);
        if (got <= 0) {
            break;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        at += got;
    }
    PackageHasher hasher;
    hasher.update(bytes);
    // The check sees the hash of the bytes just read and the first 32 of them. A refusal returns
    // before anything is recorded, so installed() lists only packages that passed.
    if (auto refused = check(hasher.finish(), std::string_view(bytes).substr(0, 32))) {
        co_return refused;
    }
    std::scoped_lock lock(mutex);
    m_installed.push_back(bytes);
    if (shown_while_installing) {
        visible = true;
    }
    // Returned after the package was recorded, so an install that is set to fail still counts as
    // an attempt.
    co_return install_error;
}

std::optional<std::string> FakeHost::restart() {
    std::scoped_lock lock(mutex);
    ++m_restarts;
    return std::nullopt;
}

// Replaces an earlier answer for the same URL; it then serves all requests until it is changed.
void FakeHost::answer(const std::string& url, std::uint16_t status, std::string body) {
    std::scoped_lock lock(mutex);
    m_answers[url] = http::HttpResponse{status, std::move(body)};
}

// Returns a copy made under the lock, so a test can look at it while workers add more.
std::vector<std::string> FakeHost::requests() const {
    std::scoped_lock lock(mutex);
    return m_requests;
}

std::vector<std::string> FakeHost::announced() const {
    std::scoped_lock lock(mutex);
    return m_announced;
}

std::vector<std::string> FakeHost::installed() const {
    std::scoped_lock lock(mutex);
    return m_installed;
}

int FakeHost::restarts() const {
    std::scoped_lock lock(mutex);
    return m_restarts;
}

// The running version is 1.0.0, so the releases the tests announce are newer. Without a data
// folder there is no place for a note.
Settings test_settings(PackageKind kind, std::optional<std::filesystem::path> data_folder) {
    return Settings{
        .feed_url = feed_url,
        .key = test_key(),
        .running = *Version::parse("1.0.0"),
        .kind = kind,
        .data_folder = std::move(data_folder),
    };
}

// The version is written as given and not compared with the signature, so a test can announce one
// that the package was not signed for.
std::string feed_document(const std::string& version, const std::string& url,
                          const std::string& signature) {
    nlohmann::json document{
        {"version", version},
        {"notes", "Fixes"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
    return document.dump();
}

}  // namespace kestrelin::updates::testing
