// The update service's figures with the program's own HTTP clients, against a web server on
// loopback: the memory it holds while downloading and verifying a large package, the time to
// verify it, and a feed check against a host that never answers. Prints figures; asserts nothing.
//   build/test/native/updates/bench/update_bench [package MiB, default 200]
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <string_view>

#include "loopback_server.hpp"
#include "runtime/sync_wait.hpp"
#include "support.hpp"
#include "updates/transfer.hpp"
#include "updates/updates.hpp"

namespace {

using namespace kestrelin;
using namespace kestrelin::updates;
using Clock = std::chrono::steady_clock;

constexpr std::string_view origin = "http://127.0.0.1:47833";

// A field of /proc/self/status, in KiB.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    // std::stol skips the blanks after the colon and stops at the unit, so "VmRSS:   2048 kB"
    // gives 2048. A field that is not there gives -1.
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Starts the peak resident size over from the present one.
void reset_peak() {
    // The temporary stream closes at the end of the statement, so the kernel has the value before
    // the caller goes on to measure.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double in_mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program's clients; installing only verifies the copy it is given, as the real install does
// right before handing it over, and times that.
class BenchHost : public testing::FakeHost {
  public:
    explicit BenchHost(runtime::WorkerPool& workers)
        : m_feed(http::HttpClient::create(transfer_settings(Transfer::Feed, origin, "bench"),
                                          workers)),
          m_package(http::HttpClient::create(transfer_settings(Transfer::Package, origin, "bench"),
                                             workers)) {}

    runtime::Task<http::HttpResult> fetch(Transfer kind, http::HttpRequest request) override {
        // Each kind of transfer has a client with its own settings, so a long package download is
        // not held to those of the feed.
        auto& client = kind == Transfer::Feed ? *m_feed : *m_package;
        co_return co_await client.exchange(std::move(request));
    }

    runtime::Task<std::optional<std::string>> install(PackageKind /*kind*/, int package,
                                                      CopyCheck check) override {
        // The time covers reading, hashing and the signature check together.
        const auto start = Clock::now();
        PackageHasher hasher;
        std::array<char, 1 << 16> buffer{};
        std::string head;
        // pread takes its offset explicitly, so the descriptor's own position neither matters nor
        // moves. End of file and a read error both end the loop, and check() judges what was
        // hashed up to then.
        for (off_t at = 0;;) {
            auto got = ::pread(package, buffer.data(), buffer.size(), at);
            if (got <= 0) {
                break;
            }
            // Only the first piece fills `head`, with at most 32 bytes; check() wants the start of
            // the file beside the finished hash.
            if (head.empty()) {
                head.assign(buffer.data(), std::min<std::size_t>(got, 32));
            }
            hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            at += got;
        }
        // An empty result means the copy was accepted; otherwise it holds the reason, which is
        // passed on unchanged.
        auto refused = check(hasher.finish(), head);
        verify_seconds = seconds_since(start);
        co_return refused;
    }

    double verify_seconds = 0;

  private:
    std::unique_ptr<http::HttpClient> m_feed;
    std::unique_ptr<http::HttpClient> m_package;
};

// Writes `mib` MiB of the loopback server's pattern, a piece at a time.
void write_package(const std::filesystem::path& file, long mib) {
    // One MiB is a multiple of 256, so the byte at offset n of the whole file is n % 256, with no
    // break between pieces. Only this one piece is held in memory, whatever the package size.
    std::string piece(1 << 20, '\0');
    for (std::size_t at = 0; at < piece.size(); ++at) {
        piece[at] = static_cast<char>(at % 256);
    }
    std::ofstream out(file, std::ios::binary);
    for (long i = 0; i < mib; ++i) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
}

void package_figures(long mib) {
    testing::TempFolder files;
    // The order matters: the package must be complete before it is signed, and the feed document
    // needs both the signature and the address of a server that is already running.
    write_package(files.path() / "kestrelin.deb", mib);
    auto signature = testing::base64(testing::minisign_sign_file(
        files.path() / "kestrelin.deb", "test.key", "version:1.2.0 file:kestrelin.deb"));
    http::testing::LoopbackServer server(files.path());
    std::ofstream(files.path() / "latest.json")
        << testing::feed_document("1.2.0", server.url("/files/kestrelin.deb"), signature);

    runtime::WorkerPool workers{2};
    BenchHost host(workers);
    auto settings = testing::test_settings();
    settings.feed_url = server.url("/files/latest.json");
    Updates updates(settings, host, workers);

    // Taken after the server, clients and service exist, so their memory belongs to the baseline.
    // The peak is reset right after it, so that the difference shows what the download adds and
    // not what the preparation used.
    const long resting = status_kib("VmRSS");
    reset_peak();
    auto start = Clock::now();
    auto failure = runtime::sync_wait(updates.check_and_download());
    const double download_seconds = seconds_since(start);
    // Read before the install, whose own pass over the package must not count towards this figure.
    const long after_download = status_kib("VmHWM");
    if (failure) {
        std::printf("package: the check failed: %s\n", failure->c_str());
        return;
    }
    auto installed = runtime::sync_wait(updates.install(false));
    // The peak is not reset in between, so this figure spans the download and the install and
    // cannot be below the earlier one.
    const long peak = status_kib("VmHWM");
    std::printf("package of %ld MiB, from loopback\n", mib);
    std::printf("  resident at rest                 %8.1f MiB\n", in_mib(resting));
    std::printf("  peak while downloading+verifying %8.1f MiB (+%.1f MiB)\n",
                in_mib(after_download), in_mib(after_download - resting));
    std::printf("  peak through the install's check %8.1f MiB (+%.1f MiB)\n", in_mib(peak),
                in_mib(peak - resting));
    std::printf("  download, hashed as it came, and signature check: %.2f s\n", download_seconds);
    // Uses the time measured inside BenchHost::install, which leaves out whatever else
    // updates.install does around it.
    std::printf("  verifying the stored package again (read, hash, signature): %.2f s (%s)\n",
                host.verify_seconds,
                installed.outcome == InstallOutcome::Restarting ? "verified" : "REFUSED");
}

// Overlaps two checks against a host that accepts no progress: one in the background, and one
// asked a second later as a user would, with a state query timed between them.
void silent_feed_figures() {
    http::testing::SilentHost silent;
    runtime::WorkerPool workers{2};
    BenchHost host(workers);
    auto settings = testing::test_settings();
    settings.feed_url = silent.url("/downloads/desktop/latest.json");
    Updates updates(settings, host, workers);

    auto start = Clock::now();
    // sync_wait blocks its thread until the check ends, so each check gets a thread of its own and
    // this one stays free to query the state.
    auto background = std::async(std::launch::async, [&] {
        auto failure = runtime::sync_wait(updates.check_and_download());
        return std::make_pair(seconds_since(start), failure.value_or("succeeded"));
    });
    // Gives the background check time to get under way, so that what follows is measured while it
    // is waiting.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // What the settings panel asks meanwhile: the state, and a check of its own.
    auto asked = Clock::now();
    auto state = updates.state();
    const double state_seconds = seconds_since(asked);
    // Timed from `asked`, which was taken before the state query, so the figure includes that
    // short call as well.
    auto user_check = std::async(std::launch::async, [&] {
        auto failure = runtime::sync_wait(updates.check_and_download());
        return std::make_pair(seconds_since(asked), failure.value_or("succeeded"));
    });
    // Both results are collected before the function returns, because the two threads use its
    // local objects by reference.
    auto [background_seconds, background_failure] = background.get();
    auto [user_seconds, user_failure] = user_check.get();
    std::printf("feed host that never answers (feed limit %lld s)\n",
                static_cast<long long>(feed_time_limit.count()));
    std::printf("  background check gave up after %.1f s: %s\n", background_seconds,
                background_failure.c_str());
    std::printf("  update_state meanwhile answered in %.3f ms (ready: %s)\n", state_seconds * 1000,
                state.ready.value_or("none").c_str());
    std::printf("  a check asked 1 s in answered after %.1f s: %s\n", user_seconds,
                user_failure.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::stol(argv[1]) : 200;
    // Each run builds its own server, worker pool and host, so the two share none of these
    // objects.
    package_figures(mib);
    silent_feed_figures();
    return 0;
}
