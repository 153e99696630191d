#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "runtime/sync_wait.hpp"

namespace kestrelin::http::testing {

LoopbackServer::LoopbackServer(const std::filesystem::path& files) {
    GError* error = nullptr;
    m_process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "python3",
                                 KESTRELIN_LOOPBACK_SERVER, files.c_str(), nullptr);
    if (m_process == nullptr) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("the loopback server did not start: " + message);
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process));
    char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    g_object_unref(lines);
    if (line != nullptr) {
        m_port = std::atoi(line);
        g_free(line);
    }
    if (m_port <= 0) {
        g_subprocess_force_exit(m_process);
        g_subprocess_wait(m_process, nullptr, nullptr);
        g_object_unref(m_process);
        throw std::runtime_error("the loopback server gave no port");
    }
}

LoopbackServer::~LoopbackServer() {
    g_subprocess_force_exit(m_process);
    g_subprocess_wait(m_process, nullptr, nullptr);
    g_object_unref(m_process);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

LoopbackServer::Stats LoopbackServer::stats() const {
    runtime::WorkerPool workers{1};
    auto client = HttpClient::create({}, workers);
    auto result = fetch(*client, HttpRequest{.method = "GET", .url = url("/stats")});
    const auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr || response->status != 200) {
        throw std::runtime_error("the loopback server gave no figures");
    }
    auto document = nlohmann::json::parse(response->body);
    Stats stats;
    for (const auto& [path, count] : document["requests"].items()) {
        stats.requests[path] = count.get<long>();
    }
    for (const auto& [path, bytes] : document["sent"].items()) {
        stats.sent[path] = bytes.get<long long>();
    }
    return stats;
}

SilentHost::SilentHost(bool hang_up) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);  // NOLINT: the socket calls take it so
    if (m_socket < 0 || ::bind(m_socket, generic, length) != 0 || ::listen(m_socket, 64) != 0 ||
        ::getsockname(m_socket, generic, &length) != 0) {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
        throw std::runtime_error("no listening socket");
    }
    m_port = ntohs(address.sin_port);
    if (hang_up) {
        m_hanging_up = std::thread([this] {
            for (;;) {
                const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) {
                        continue;
                    }
                    return;  // the socket was shut down
                }
                ::close(connection);
                ++m_connections;
            }
        });
    }
}

SilentHost::~SilentHost() {
    ::shutdown(m_socket, SHUT_RDWR);
    if (m_hanging_up.joinable()) {
        m_hanging_up.join();
    }
    ::close(m_socket);
}

std::string SilentHost::url(std::string_view path, std::string_view scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

HttpResult fetch(HttpClient& client, HttpRequest request) {
    auto run = [](HttpClient& on, HttpRequest sent) -> runtime::Task<HttpResult> {
        co_return co_await on.exchange(std::move(sent));
    };
    return runtime::sync_wait(run(client, std::move(request)));
}

}  // namespace kestrelin::http::testing
