/*
 * Exercises the api_request command end to end: the harness starts it by name, the session sends
 * it to a local development server, and the test compares the answer with the server's own log of
 * requests. The server's control calls prepare failures, delays and refused tokens for a path
 * prefix before the request that should meet them. Most cases use the fixture's harness after
 * sign_in; those that need other limits or time-outs build a harness of their own and log in with
 * it. An error with status 0 means that no usable HTTP answer arrived.
 */
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "service_fixture.hpp"

namespace kestrelin::session::testing {
namespace {

using bridge::Json;
using namespace std::chrono_literals;

using ApiRequest = ServiceTest;

TEST_F(ApiRequest, AnswersTheServersBodyOrItsError) {
    sign_in();
    auto devices = harness().request("GET", "/devices");
    ASSERT_TRUE(devices.ok);
    EXPECT_TRUE(devices.value["devices"].is_array());

    auto page = harness().request("GET", "/messages?page=1&limit=2");
    ASSERT_TRUE(page.ok);
    ASSERT_EQ(page.value["data"].size(), 2u);
    auto id = page.value["data"][0]["id"].get<std::string>();

    auto deleted = harness().request("DELETE", "/messages/" + id);  // 204, empty body
    ASSERT_TRUE(deleted.ok);
    // An empty body is answered as JSON null, not as an empty string.
    EXPECT_EQ(deleted.value, nullptr);

    // Deletes the same message again, so the server itself answers 404, here with Romanian as the
    // language.
    auto missing = harness().request("DELETE", "/messages/" + id, nullptr, "ro");
    ASSERT_FALSE(missing.ok);
    EXPECT_EQ(missing.value["status"], 404);
    EXPECT_EQ(missing.value["code"], "MESSAGE_NOT_FOUND");
    // The server's own text is passed on as the message when the body has one.
    EXPECT_EQ(missing.value["message"], missing.value["body"]["message"]);
    EXPECT_EQ(server().requests().back()["acceptLanguage"], "ro");
    // An empty language code still goes out as the header, with an empty value.
    harness().request("GET", "/devices", nullptr, "");
    EXPECT_EQ(server().requests().back()["acceptLanguage"], "");

    // "/" alone goes to apiBase + "/".
    auto root = harness().request("GET", "/");
    EXPECT_EQ(root.value["status"], 404);
    EXPECT_EQ(server().requests().back()["path"], "/_api/");

    server().control("POST", "/fail",
                     {{"prefix", "/_api/devices"}, {"status", 200}, {"text", "not json"}});
    // A successful answer that isn't JSON reaches the page as a plain string.
    EXPECT_EQ(harness().request("GET", "/devices").value, "not json");

    server().control(
        "POST", "/fail",
        {{"prefix", "/_api/devices"}, {"status", 502}, {"text", "<html>proxy</html>"}});
    auto bad_gateway = harness().request("GET", "/devices");
    // The body is plain text without a message or a code, so the message falls back to the status
    // phrase and the code is null. Comparing the serialised text also pins the set of keys.
    EXPECT_EQ(bridge::to_page_text(bad_gateway.value),
              R"({"body":"<html>proxy</html>","code":null,"message":"Bad Gateway","status":502})");
}

TEST_F(ApiRequest, SendsThePathAsGivenEncodingOnlyWhatAUrlCannotHold) {
    sign_in();
    harness().request("GET", "/messages/a b/\xc5\xa3?q=x y");
    harness().request("GET", "/./auth/./me");
    harness().request("GET", "/messages?phoneNumber=%2B40722");
    auto log = server().requests();
    // Just these three requests are in the log, so sign_in has to leave it empty; the indexes
    // below rely on that.
    ASSERT_EQ(log.size(), 3u);
    // The two bytes of ţ become %c5%a3. A space becomes %20 in the path but + in the query.
    EXPECT_EQ(log[0]["path"], "/_api/messages/a%20b/%c5%a3?q=x+y");
    // The dot segments stay. An HTTP library that tidies paths by default would send /auth/me
    // here.
    EXPECT_EQ(log[1]["path"], "/_api/./auth/./me");
    // The escape is not encoded a second time, which would give %252B and change the number
    // searched for.
    EXPECT_EQ(log[2]["path"], "/_api/messages?phoneNumber=%2B40722");
}

TEST_F(ApiRequest, SendsABodyOnlyWhenOneIsGiven) {
    sign_in();
    // Whether a body goes out depends on the argument alone, not on the method: this GET has one
    // and the POST below has none. An empty array still counts as a body; only null means none.
    harness().request("GET", "/devices", {{"q", 1}});
    harness().request("GET", "/devices");
    harness().request("POST", "/devices");
    harness().request("PATCH", "/devices", Json::array());
    auto log = server().requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["hasBody"], true);
    EXPECT_EQ(log[1]["hasBody"], false);
    EXPECT_EQ(log[2]["method"], "POST");
    EXPECT_EQ(log[2]["hasBody"], false);
    EXPECT_EQ(log[3]["method"], "PATCH");
    EXPECT_EQ(log[3]["hasBody"], true);
}

TEST_F(ApiRequest, RefusesMethodsAndPathsWithoutSending) {
    sign_in();
    // The last path has a slash and 2047 letters, 2048 characters in all, one more than the limit.
    const std::pair<const char*, std::string> refused[] = {
        {"get", "/devices"},          {"HEAD", "/devices"},
        {"GET", "/auth/refresh"},     {"POST", "/auth/refreshes"},
        {"GET", "devices"},           {"GET", "//evil.example/x"},
        {"GET", "/messages/../auth"}, {"GET", "/" + std::string(2047, 'a')},
    };
    for (const auto& [method, path] : refused) {
        auto answer = harness().request(method, path);
        ASSERT_FALSE(answer.ok) << method << " " << path;
        EXPECT_EQ(answer.value["code"], "LOCAL");
    }
    EXPECT_EQ(harness().request("get", "/devices").value["message"], "This method can't be used.");
    EXPECT_EQ(harness().request("GET", "/auth/refresh").value["message"],
              "This address can't be used.");
    // Checked before the longest path is tried, since that one does reach the server.
    EXPECT_TRUE(server().requests().empty());

    auto longest = harness().request("GET", "/" + std::string(2046, 'a'));
    EXPECT_EQ(longest.value["status"], 404);  // sent, and the server had no such path
}

TEST_F(ApiRequest, Answers403WithoutTouchingTheTokens) {
    sign_in();
    auto token = harness().token();
    // The code sits in an object under "message", so it is read from there, while the message
    // text, having no string to use, falls back to "Forbidden".
    server().control("POST", "/fail",
                     {{"prefix", "/_api/devices"},
                      {"status", 403},
                      {"body", {{"message", {{"code", "DASHBOARD_UNLINKED"}}}}}});
    auto answer = harness().request("GET", "/devices");
    EXPECT_EQ(answer.value["status"], 403);
    EXPECT_EQ(answer.value["message"], "Forbidden");
    EXPECT_EQ(answer.value["code"], "DASHBOARD_UNLINKED");
    // The same token as before and no refresh: a 403 refuses the request, not the token, so it
    // must not start what a 401 starts.
    EXPECT_EQ(harness().token().value, token.value);
    EXPECT_EQ(server().count("/auth/refresh"), 0);
}

TEST_F(ApiRequest, ConcurrentRefusalsShareOneRefreshAndRetryOnce) {
    sign_in();
    // All five are sent with the same token before the first refusal comes back.
    server().control("POST", "/delay", {{"prefix", "/_api/auth/me"}, {"ms", 500}});
    // Five refusals for five calls: each first attempt gets one and the retries get none.
    server().control("POST", "/reject-auth", {{"prefix", "/_api/auth/me"}, {"count", 5}});
    std::vector<std::future<bridge::Answer>> calls;
    calls.reserve(5);
    for (int i = 0; i < 5; ++i) {
        calls.push_back(harness().start("api_request", Harness::request_args("GET", "/auth/me")));
    }
    for (auto& call : calls) {
        auto answer = call.get();
        ASSERT_TRUE(answer.ok) << answer.value;
        EXPECT_EQ(answer.value["email"], demo_email);  // the 401 never shows
    }
    EXPECT_EQ(server().count("/auth/refresh"), 1);
    // Five refused attempts and five retries. A call that retried twice, or a refresh for each
    // call, would change these counts.
    EXPECT_EQ(server().count("/auth/me"), 10);
}

TEST_F(ApiRequest, ASecondRefusalEndsTheSession) {
    sign_in();
    // Two refusals cover the first attempt and its retry, so the new token is refused as well.
    server().control("POST", "/reject-auth", {{"prefix", "/_api/auth/me"}, {"count", 2}});
    auto answer = harness().request("GET", "/auth/me");
    EXPECT_EQ(bridge::to_page_text(answer.value),
              R"({"body":null,"code":"SIGNED_OUT","message":"signed-out","status":401})");
    // One refresh between two attempts; after the second refusal the session gives up and doesn't
    // refresh again.
    EXPECT_EQ(server().count("/auth/refresh"), 1);
    EXPECT_EQ(server().count("/auth/me"), 2);
    // The end of the session also removes the stored token, so a restart can't restore it. The
    // calls below are then answered with SIGNED_OUT.
    EXPECT_FALSE(stored_secret(account()).has_value());
    EXPECT_EQ(harness().token().value["code"], "SIGNED_OUT");
    EXPECT_EQ(harness().request("GET", "/auth/me").value["code"], "SIGNED_OUT");
}

TEST_F(ApiRequest, SlowCallsOverlapInsteadOfQueueing) {
    sign_in();
    server().control("POST", "/delay", {{"prefix", "/_api/devices"}, {"ms", 3000}});
    auto first = harness().start("api_request", Harness::request_args("GET", "/devices"));
    auto second = harness().start("api_request", Harness::request_args("GET", "/devices"));
    // Both requests reach the server while neither has been answered.
    while (server().count("/devices") < 2) {
        // Ends the wait if the calls queue: the first would be answered after 3 s with only one
        // request at the server, and the test would fail here and not loop for ever.
        ASSERT_EQ(first.wait_for(0s), std::future_status::timeout);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
}

TEST_F(ApiRequest, SustainsAHundredCallsInFlight) {
    sign_in();
    server().control("POST", "/delay", {{"prefix", "/_api/devices"}, {"ms", 200}});
    std::vector<std::future<bridge::Answer>> calls;
    calls.reserve(100);
    // Starts all the calls before waiting for any, so none depends on the answer of another.
    for (int i = 0; i < 100; ++i) {
        calls.push_back(harness().start("api_request", Harness::request_args("GET", "/devices")));
    }
    // Counts the good answers and doesn't assert on each, so every call is waited for before the
    // test ends, even when one has failed.
    int answered = 0;
    for (auto& call : calls) {
        answered += call.get().ok ? 1 : 0;
    }
    EXPECT_EQ(answered, 100);
    EXPECT_EQ(server().count("/devices"), 100);
    EXPECT_EQ(server().count("/auth/refresh"), 0);
}

// The process's open-file limit lowered for one test, put back after it.
class FileLimit {
  public:
    // Lowers only the soft limit. The hard limit stays as it was, so the destructor may raise the
    // soft one again without privileges.
    explicit FileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    // A copy would put the limit back at its own end, while the original still needs it lowered.
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

  private:
    rlimit m_saved{};
};

TEST_F(ApiRequest, CallsBeyondTheConnectionBoundWaitInsteadOfFailing) {
    sign_in();
    server().control("POST", "/delay", {{"prefix", "/_api/devices"}, {"ms", 100}});
    // Far fewer descriptors than calls: one connection per call would run out of them.
    FileLimit limit(160);
    // 400 calls against 160 descriptors, some of which the process has open already: the calls can
    // only succeed if most wait for a connection to come free.
    constexpr int count = 400;
    std::vector<std::future<bridge::Answer>> calls;
    calls.reserve(count);
    for (int i = 0; i < count; ++i) {
        calls.push_back(harness().start("api_request", Harness::request_args("GET", "/devices")));
    }
    int answered = 0;
    for (auto& call : calls) {
        answered += call.get().ok ? 1 : 0;
    }
    EXPECT_EQ(answered, count);
}

TEST_F(ApiRequest, AnAnswerBodyPastTheCapFailsAsNetwork) {
    // A small cap stands in for the program's 16 MiB.
    constexpr std::size_t cap = 4096;
    // The cap belongs to the HTTP client of a session, so this needs its own harness, signed in
    // separately to the same server.
    Harness capped(server_at(server().api_base()), {}, http::HttpLimits{.max_body = cap});
    ASSERT_TRUE(capped.login().ok);
    // The cap is inclusive: 4096 bytes pass and come back as text, while 4097 fail although the
    // server answered 200. None of the partial body is handed on.
    for (std::size_t size : {cap, cap + 1}) {
        server().control(
            "POST", "/fail",
            {{"prefix", "/_api/devices"}, {"status", 200}, {"text", std::string(size, 'x')}});
        auto answer = capped.request("GET", "/devices");
        if (size <= cap) {
            EXPECT_EQ(answer.value, std::string(size, 'x'));
        } else {
            EXPECT_EQ(bridge::to_page_text(answer.value),
                      R"({"body":null,"code":"NETWORK","message":"network","status":0})");
        }
    }
}

// A loopback listener that never accepts, with its one-connection queue already taken, so a
// further connection attempt gets no answer at all.
class SilentListener {
  public:
    SilentListener() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname then
        // writes the chosen one into the same address. The fillers below connect to that address.
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        m_port = ntohs(address.sin_port);
        // Even with a backlog of 0 Linux queues one connection, so the first filler takes the
        // place and the others are left waiting. They stay open as long as the object, because
        // closing them early could free the queue.
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Non-blocking: these complete, or wait in the queue, without us.
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        }
    }
    ~SilentListener() {
        for (int filler : m_fillers) {
            ::close(filler);
        }
        ::close(m_listener);
    }
    int port() const { return m_port; }

  private:
    int m_listener = -1;
    int m_fillers[3] = {-1, -1, -1};
    int m_port = 0;
};

TEST_F(ApiRequest, TimeOutsAnswerTimeout) {
    // Short time-outs stand in for the 10 s and 30 s of the program.
    const http::HttpTimeouts timeouts{.connect = 300ms, .total = 1000ms};

    // Covers the total time-out: the connection succeeds at once, but the answer is held back for
    // 3000 ms against a limit of 1000 ms. The login comes before the delay is set and stays quick.
    Harness slow_server(server_at(server().api_base()), timeouts);
    ASSERT_TRUE(slow_server.login().ok);
    server().control("POST", "/delay", {{"prefix", "/_api/devices"}, {"ms", 3000}});
    auto total = slow_server.request("GET", "/devices");
    EXPECT_EQ(bridge::to_page_text(total.value),
              R"({"body":null,"code":"TIMEOUT","message":"timeout","status":0})");

    // Covers the connect time-out: the handshake gets no reply, so the login gives up without
    // having sent anything. Declared before the harness so that the port stays taken for as long
    // as the harness exists.
    SilentListener silent;
    Harness no_connection(server_at("http://127.0.0.1:" + std::to_string(silent.port()) + "/_api"),
                          timeouts);
    auto connect = no_connection.login();
    EXPECT_EQ(connect.value["code"], "TIMEOUT");
    EXPECT_EQ(connect.value["status"], 0);
}

}  // namespace
}  // namespace kestrelin::session::testing
