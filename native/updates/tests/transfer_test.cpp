#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "loopback_server.hpp"
#include "runtime/sync_wait.hpp"
#include "support.hpp"
#include "updates/transfer.hpp"
#include "updates/updates.hpp"

// The update transfers through the real HTTP client, against a web server on loopback.
namespace kestrelin::updates {
namespace {

using namespace std::chrono_literals;
using http::HttpResponse;
using http::TransportError;
using http::testing::fetch;
using http::testing::LoopbackServer;
using http::testing::SilentHost;
using Clock = std::chrono::steady_clock;

// The loopback server's byte pattern, as its /bytes address sends it.
std::string pattern(std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t at = 0; at < size; ++at) {
        bytes.push_back(static_cast<char>(at % 256));
    }
    return bytes;
}

http::HttpRequest get(std::string url) {
    return http::HttpRequest{.method = "GET", .url = std::move(url)};
}

const std::string test_origin = "http://127.0.0.1:47833";
const std::string release_origin = "https://kestrelin.io";

struct Transfers : ::testing::Test {
    LoopbackServer server;
    runtime::WorkerPool workers{2};

    std::unique_ptr<http::HttpClient> client(Transfer kind, const std::string& origin) {
        auto built = http::HttpClient::create(transfer_settings(kind, origin, "tests"), workers);
        EXPECT_NE(built, nullptr);
        return built;
    }
};

TEST_F(Transfers, AFeedLargerThanAFeedCanBeIsRefusedWhileItComes) {
    auto feed = client(Transfer::Feed, test_origin);
    auto result = fetch(*feed, get(server.url("/bytes?size=" + std::to_string(feed_max_body))));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
    EXPECT_EQ(std::get<HttpResponse>(result).body.size(), feed_max_body);

    // 64 MiB on offer: the client stops reading just past the limit, so the server can write only
    // that and what the sockets buffer before the connection ends.
    const auto before = server.stats().sent["/bytes"];
    result = fetch(*feed, get(server.url("/bytes?size=" + std::to_string(64 << 20))));
    ASSERT_TRUE(std::holds_alternative<TransportError>(result));
    EXPECT_FALSE(std::get<TransportError>(result).timed_out);
    EXPECT_LT(server.stats().sent["/bytes"] - before, 24LL << 20);
}

// A quiet feed host runs into the feed's total limit; a package that stops coming runs into its
// speed floor, having no total limit. The limits are read from the settings each kind gets, then
// shortened to seconds for the run: the real ones (30 s and a minute) would only be waited out.
TEST_F(Transfers, AQuietFeedHostAndAStalledPackageAreGivenUpWithinTheirLimits) {
    auto feed_settings = transfer_settings(Transfer::Feed, test_origin, "tests");
    auto package_settings = transfer_settings(Transfer::Package, test_origin, "tests");
    for (const auto* settings : {&feed_settings, &package_settings}) {
        EXPECT_EQ(settings->timeouts.connect, connect_limit);
    }
    EXPECT_EQ(feed_settings.timeouts.total, feed_time_limit);
    EXPECT_EQ(feed_settings.timeouts.low_speed_bytes, 0);
    EXPECT_EQ(package_settings.timeouts.total.count(), 0);
    EXPECT_EQ(package_settings.timeouts.low_speed_bytes, package_low_speed_bytes);
    EXPECT_EQ(package_settings.timeouts.low_speed_time, package_low_speed_time);

    feed_settings.timeouts.total = 2s;
    package_settings.timeouts.low_speed_time = 2s;
    auto feed = http::HttpClient::create(feed_settings, workers);
    auto package = http::HttpClient::create(package_settings, workers);
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(package, nullptr);

    SilentHost silent;
    std::chrono::duration<double> feed_took{};
    std::chrono::duration<double> package_took{};
    auto timed = [](http::HttpClient& on, std::string url,
                    std::chrono::duration<double>& took) -> runtime::Task<http::HttpResult> {
        const auto start = Clock::now();
        auto result = co_await on.exchange(get(std::move(url)));
        took = Clock::now() - start;
        co_return result;
    };
    auto feed_result = std::async(std::launch::async, [&] {
        return runtime::sync_wait(timed(*feed, silent.url("/latest.json"), feed_took));
    });
    // The package's first 64 KiB come, then nothing.
    auto package_result =
        runtime::sync_wait(timed(*package, server.url("/stall?after=65536"), package_took));
    auto feed_answer = feed_result.get();

    ASSERT_TRUE(std::holds_alternative<TransportError>(feed_answer));
    EXPECT_TRUE(std::get<TransportError>(feed_answer).timed_out);
    EXPECT_GE(feed_took, feed_settings.timeouts.total);
    EXPECT_LT(feed_took, feed_settings.timeouts.total + 15s);
    ASSERT_TRUE(std::holds_alternative<TransportError>(package_result));
    EXPECT_TRUE(std::get<TransportError>(package_result).timed_out);
    EXPECT_GE(package_took, package_settings.timeouts.low_speed_time);
    EXPECT_LT(package_took, package_settings.timeouts.low_speed_time + 30s);
    EXPECT_EQ(server.stats().sent["/stall"], 65536);
}

TEST_F(Transfers, RedirectsStayWithinTheUpdateOriginsSchemeAndEnd) {
    LoopbackServer elsewhere;
    SilentHost secure(true);  // takes the TLS greeting and hangs up: reaching it is what counts
    const auto to_plain = server.url("/redirect?to=" + elsewhere.url("/bytes?size=10"));
    const auto to_secure = server.url("/redirect?to=" + secure.url("/package", "https"));
    for (auto kind : {Transfer::Feed, Transfer::Package}) {
        SCOPED_TRACE(kind == Transfer::Feed ? "feed" : "package");
        const auto plain_before = elsewhere.stats().requests["/bytes"];
        const auto secure_before = secure.connections();

        // A test build's plain origin may be redirected to plain http or up to https.
        auto test_build = client(kind, test_origin);
        auto result = fetch(*test_build, get(to_plain));
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
        EXPECT_EQ(std::get<HttpResponse>(result).body, pattern(10));
        EXPECT_TRUE(std::holds_alternative<TransportError>(fetch(*test_build, get(to_secure))));
        EXPECT_EQ(secure.connections(), secure_before + 1);

        // A release's https origin goes on to https only: the plain address is never asked.
        auto release = client(kind, release_origin);
        EXPECT_TRUE(std::holds_alternative<TransportError>(fetch(*release, get(to_plain))));
        EXPECT_EQ(elsewhere.stats().requests["/bytes"], plain_before + 1);
        EXPECT_TRUE(std::holds_alternative<TransportError>(fetch(*release, get(to_secure))));
        EXPECT_EQ(secure.connections(), secure_before + 2);

        // A loop ends after the allowed number of redirects (the release client would not follow
        // this plain one at all).
        const auto loops_before = server.stats().requests["/loop"];
        EXPECT_TRUE(
            std::holds_alternative<TransportError>(fetch(*test_build, get(server.url("/loop")))));
        EXPECT_EQ(server.stats().requests["/loop"] - loops_before, max_redirects + 1);
    }
}

// The service with the program's own clients for each kind of transfer.
class LoopbackHost : public testing::FakeHost {
  public:
    explicit LoopbackHost(runtime::WorkerPool& workers)
        : m_feed(http::HttpClient::create(transfer_settings(Transfer::Feed, test_origin, "tests"),
                                          workers)),
          m_package(http::HttpClient::create(
              transfer_settings(Transfer::Package, test_origin, "tests"), workers)) {}

    runtime::Task<http::HttpResult> fetch(Transfer kind, http::HttpRequest request) override {
        auto& client = kind == Transfer::Feed ? *m_feed : *m_package;
        co_return co_await client.exchange(std::move(request));
    }

  private:
    std::unique_ptr<http::HttpClient> m_feed;
    std::unique_ptr<http::HttpClient> m_package;
};

TEST(TransferService, APackageDownloadThatBreaksOffGoesOnWhereItStopped) {
    testing::TempFolder files;
    LoopbackServer server(files.path());
    runtime::WorkerPool workers{2};
    LoopbackHost host(workers);
    auto settings = testing::test_settings();
    settings.feed_url = server.url("/files/latest.json");
    Updates updates(settings, host, workers);

    const std::size_t size = 300000;
    auto signature = testing::base64(
        testing::minisign_sign(pattern(size), "test.key", "version:1.2.0 file:kestrelin.deb"));
    auto publish = [&](const std::string& query) {
        std::ofstream(files.path() / "latest.json") << testing::feed_document(
            "1.2.0", server.url("/bytes?size=" + std::to_string(size) + query), signature);
    };

    // A server that cannot resume: the check fails, and the next one starts over.
    publish("&break_at=100000&no_ranges=1");
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()),
              "the update could not be downloaded");
    EXPECT_EQ(updates.state().ready, std::nullopt);
    EXPECT_EQ(server.stats().requests["/bytes"], 2);

    // One that can: the rest comes from byte 100000 on, and the whole verifies.
    const auto sent_before = server.stats().sent["/bytes"];
    publish("&break_at=100000");
    EXPECT_EQ(runtime::sync_wait(updates.check_and_download()), std::nullopt);
    EXPECT_EQ(updates.state().ready, "1.2.0");
    EXPECT_EQ(server.stats().requests["/bytes"], 4);
    EXPECT_EQ(server.stats().sent["/bytes"] - sent_before, static_cast<long long>(size));
}

}  // namespace
}  // namespace kestrelin::updates
