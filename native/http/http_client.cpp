#include "http/http_client.hpp"

#include <curl/curl.h>

#include <deque>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace kestrelin::http {
namespace {

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using SlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using EasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;
using UrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

// A header line that goes out even with a blank value: the client takes "Name:" with nothing
// after the colon as "do not send Name", and "Name;" as the header with an empty value.
std::string header_line(std::string_view name, std::string_view value) {
    if (value.find_first_not_of(" \t") == std::string_view::npos) {
        return std::string(name) + ";";
    }
    return std::string(name) + ": " + std::string(value);
}

// The longest wait of the I/O thread: with nothing in flight, as good as forever (about 24 days);
// with transfers running, a second at most.
constexpr int idle_wait_ms = std::numeric_limits<int>::max();
constexpr int busy_wait_ms = 1000;

bool global_init() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace

bool valid_header_value(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// One request in flight, owned by the I/O side from submission to completion.
struct Transfer {
    EasyPtr easy;
    UrlPtr url;
    SlistPtr headers;
    std::string request_body;
    std::string response_body;
    std::function<bool(std::string_view)> body_sink;
    std::size_t received = 0;
    std::size_t max_body = 0;
    std::coroutine_handle<> waiter;
    HttpResult* result = nullptr;
};

namespace {

// Taking less than offered makes the client end the transfer with a write error.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto* transfer = static_cast<Transfer*>(target);
    const std::size_t length = size * count;
    if (length > transfer->max_body - transfer->received) {
        return 0;
    }
    transfer->received += length;
    if (transfer->body_sink) {
        // Only the body asked for goes to the sink, not the text of an error answer.
        long status = 0;
        curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            return length;
        }
        return transfer->body_sink(std::string_view(data, length)) ? length : 0;
    }
    transfer->response_body.append(data, length);
    return length;
}

}  // namespace

struct HttpClient::Impl {
    HttpSettings settings;
    runtime::WorkerPool& resume_on;
    MultiPtr multi;

    std::mutex mutex;  // guards the two fields below
    std::deque<std::unique_ptr<Transfer>> submitted;
    bool stopping = false;

    std::unordered_set<Transfer*> active;  // only the I/O thread touches these
    std::thread io;

    Impl(HttpSettings s, runtime::WorkerPool& pool, MultiPtr m)
        : settings(std::move(s)), resume_on(pool), multi(std::move(m)) {}

    std::unique_ptr<Transfer> prepare(HttpRequest& request);
    void submit(std::unique_ptr<Transfer> transfer);
    void run();
    void finish(CURL* easy, CURLcode code);
};

std::unique_ptr<Transfer> HttpClient::Impl::prepare(HttpRequest& request) {
    // A value with a line break would let the caller add headers of its own; such a request
    // is not sent at all.
    if ((request.accept_language && !valid_header_value(*request.accept_language)) ||
        !valid_header_value(request.accept) ||
        (request.bearer_token && !valid_header_value(*request.bearer_token))) {
        return nullptr;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->max_body = settings.limits.max_body;
    transfer->body_sink = std::move(request.body_sink);
    transfer->easy.reset(curl_easy_init());
    CURL* easy = transfer->easy.get();
    if (easy == nullptr) {
        return nullptr;
    }

    curl_slist* headers = nullptr;
    auto add_header = [&headers](const std::string& line) {
        auto* grown = curl_slist_append(headers, line.c_str());
        if (grown != nullptr) {
            headers = grown;
        }
        return grown != nullptr;
    };
    bool ok = add_header("Expect:");
    if (request.accept_language) {
        ok = ok && add_header(header_line("Accept-Language", *request.accept_language));
    }
    if (!request.accept.empty()) {
        ok = ok && add_header("Accept: " + request.accept);
    }
    if (request.json_body) {
        ok = ok && add_header("Content-Type: application/json");
    }
    transfer->headers.reset(headers);
    if (!ok) {
        return nullptr;
    }

    const auto& s = settings;
    CURLcode code = CURLE_OK;
    auto set = [&code](CURLcode result) {
        if (code == CURLE_OK) {
            code = result;
        }
    };
    // The address goes out as given: dot segments stay, and only what a URL cannot hold (spaces,
    // bytes outside ASCII) is percent-encoded. A NUL would cut the address short.
    transfer->url.reset(curl_url());
    if (transfer->url == nullptr || request.url.find('\0') != std::string::npos ||
        curl_url_set(transfer->url.get(), CURLUPART_URL, request.url.c_str(),
                     CURLU_ALLOW_SPACE | CURLU_URLENCODE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return nullptr;
    }
    set(curl_easy_setopt(easy, CURLOPT_CURLU, transfer->url.get()));
    set(curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L));
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, s.user_agent.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(s.timeouts.connect.count())));
    set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeouts.total.count())));
    if (s.timeouts.low_speed_bytes > 0) {
        set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, s.timeouts.low_speed_bytes));
        set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>(s.timeouts.low_speed_time.count())));
    }
    if (s.redirects.max > 0) {
        set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
        set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, s.redirects.max));
        set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, s.redirects.schemes.c_str()));
    }
    if (request.resume_from > 0) {
        set(curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE,
                             static_cast<curl_off_t>(request.resume_from)));
    }
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get()));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append_body));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()));
    set(curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()));
    if (request.bearer_token) {
        set(curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER));
        set(curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, request.bearer_token->c_str()));
    }
    if (request.json_body) {
        transfer->request_body = std::move(*request.json_body);
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(transfer->request_body.size())));
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request_body.data()));
    }
    if (request.method != "GET" || request.json_body) {
        set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }
    // The options above copy their strings, so the token's copy in the request can go now.
    request.bearer_token.reset();
    if (code != CURLE_OK) {
        return nullptr;
    }
    return transfer;
}

void HttpClient::Impl::submit(std::unique_ptr<Transfer> transfer) {
    {
        std::scoped_lock lock(mutex);
        submitted.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi.get());
}

void HttpClient::Impl::run() {
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> incoming;
        {
            std::scoped_lock lock(mutex);
            if (stopping) {
                break;
            }
            incoming.swap(submitted);
        }
        for (auto& transfer : incoming) {
            CURL* easy = transfer->easy.get();
            auto* raw = transfer.release();
            active.insert(raw);
            if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
                finish(easy, CURLE_FAILED_INIT);
            }
        }
        int running = 0;
        curl_multi_perform(multi.get(), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                finish(message->easy_handle, message->data.result);
            }
        }
        // Idle, the thread sleeps until a request or the end comes (both wake it up through
        // curl_multi_wakeup): no periodic wake-up while nothing is in flight. With transfers
        // running the client bounds the wait by its own next time-out, and a request that comes
        // meanwhile wakes it up all the same.
        curl_multi_poll(multi.get(), nullptr, 0, active.empty() ? idle_wait_ms : busy_wait_ms,
                        nullptr);
    }
    // Dropped requests: their handles go, their awaiters stay suspended.
    for (auto* transfer : active) {
        curl_multi_remove_handle(multi.get(), transfer->easy.get());
        delete transfer;
    }
    active.clear();
}

void HttpClient::Impl::finish(CURL* easy, CURLcode code) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
    std::unique_ptr<Transfer> transfer(raw);
    active.erase(raw);
    curl_multi_remove_handle(multi.get(), easy);

    // A body cut short counts as no answer at all: the whole-request time-out covers reading
    // the body, and a partial body must not pass for the server's answer.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        *transfer->result =
            HttpResponse{static_cast<std::uint16_t>(status), std::move(transfer->response_body)};
    } else {
        *transfer->result = TransportError{code == CURLE_OPERATION_TIMEDOUT};
    }
    auto waiter = transfer->waiter;
    transfer.reset();
    resume_on.post([waiter] { waiter.resume(); });
}

std::unique_ptr<HttpClient> HttpClient::create(HttpSettings settings,
                                               runtime::WorkerPool& resume_on) {
    if (!global_init()) {
        return nullptr;
    }
    MultiPtr multi(curl_multi_init());
    if (!multi) {
        return nullptr;
    }
    // Each connection holds a file descriptor: without a bound, a burst of calls runs the
    // process out of them and the calls past that fail.
    const auto& limits = settings.limits;
    if (curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, limits.per_host) !=
            CURLM_OK ||
        curl_multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, limits.total) != CURLM_OK ||
        curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, limits.total) != CURLM_OK) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(std::move(settings), resume_on, std::move(multi));
    try {
        impl->io = std::thread([raw = impl.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

HttpClient::~HttpClient() {
    {
        std::scoped_lock lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    curl_multi_wakeup(m_impl->multi.get());
    m_impl->io.join();
}

bool HttpClient::Exchange::await_suspend(std::coroutine_handle<> waiter) {
    auto transfer = m_client.m_impl->prepare(m_request);
    if (!transfer) {
        m_result = TransportError{false};
        return false;  // nothing was sent; go on at once
    }
    transfer->waiter = waiter;
    transfer->result = &m_result;
    m_client.m_impl->submit(std::move(transfer));
    return true;
}

}  // namespace kestrelin::http
