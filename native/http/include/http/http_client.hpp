#pragma once

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "runtime/worker_pool.hpp"

namespace kestrelin::http {

struct HttpRequest {
    std::string method;  // sent as given
    std::string url;
    // Sent as "Accept-Language" when present, also when it is empty.
    std::optional<std::string> accept_language;
    std::string accept;  // sent as "Accept" when not empty
    // Sent as "Authorization: Bearer ..." through the client's own credential handling, never
    // as a plain custom header, and never shown in any message.
    std::optional<std::string> bearer_token;
    // Sent with the content type application/json, for any method.
    std::optional<std::string> json_body;
    // When set, the answer's body goes here piece by piece, on the client's I/O thread, instead of
    // into HttpResponse::body; answering false ends the request as a transport failure.
    std::function<bool(std::string_view)> body_sink;
    // Asks for the body from this byte on; an answer with status 206 starts there, any other
    // answer at the start.
    std::uint64_t resume_from = 0;
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::string body;  // the raw bytes, read to the end
};

// The request got no complete HTTP answer.
struct TransportError {
    bool timed_out = false;  // a time-out of the client ran out
};

using HttpResult = std::variant<HttpResponse, TransportError>;

struct HttpTimeouts {
    std::chrono::milliseconds connect{10'000};
    // From the start of a request to the end of its body; zero: no total limit.
    std::chrono::milliseconds total{30'000};
    // A transfer slower than `low_speed_bytes` per second for `low_speed_time` ends with a time-out
    // (zero bytes: no floor).
    long low_speed_bytes = 0;
    std::chrono::seconds low_speed_time{0};
};

// Which redirects an answer may lead to; none by default.
struct HttpRedirects {
    long max = 0;
    // The schemes a redirect may go to, as a comma-separated list ("https").
    std::string schemes = "https";
};

struct HttpLimits {
    // An answer body longer than this is not read to its end: the request fails as a transport
    // failure.
    std::size_t max_body = std::size_t{16} << 20;
    // Connections open at once, to one host and in all; requests beyond them wait for a
    // connection to come free instead of failing.
    long per_host = 16;
    long total = 32;
};

struct HttpSettings {
    std::string user_agent;
    HttpTimeouts timeouts;
    HttpLimits limits;
    HttpRedirects redirects;
};

// An HTTP client: one connection pool for every request, driven by one I/O thread.
// Requests are awaited from coroutines, which resume on the worker pool when the answer is in.
class HttpClient {
  public:
    // co_await client.exchange(request) gives the HttpResult.
    class [[nodiscard]] Exchange {
      public:
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter);
        HttpResult await_resume() { return std::move(m_result); }

      private:
        friend class HttpClient;
        Exchange(HttpClient& client, HttpRequest request)
            : m_client(client), m_request(std::move(request)) {}

        HttpClient& m_client;
        HttpRequest m_request;
        HttpResult m_result;
    };

    // Nothing when the HTTP library cannot be set up.
    static std::unique_ptr<HttpClient> create(HttpSettings settings,
                                              runtime::WorkerPool& resume_on);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    // Stops the I/O thread. Requests still in flight are dropped and their awaiters never
    // resume, so the client must outlive every task that uses it.
    ~HttpClient();

    Exchange exchange(HttpRequest request) { return {*this, std::move(request)}; }

  private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

// Whether a text may stand as an HTTP header value: no control characters besides tab.
bool valid_header_value(std::string_view value);

}  // namespace kestrelin::http
