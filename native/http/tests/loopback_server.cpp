/*
 * Provides the local peers that HTTP tests talk to, and a blocking way to send them a request. A
 * LoopbackServer runs a Python child, learns its port from the first line the child prints, and
 * kills and reaps it at the end. Its figures are fetched over HTTP from that same child. A
 * SilentHost is a bare listening socket in this process, with a thread to close connections if
 * asked.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "runtime/sync_wait.hpp"

namespace kestrelin::http::testing {

namespace {

// One line from the pipe, without its end; empty when the pipe closes first.
std::string read_line(int fd) {
    std::string line;
    char c = 0;
    // Reads one byte at a time so nothing past the newline is taken. A failed read ends the line
    // just as a closed pipe does, so the result may be partial.
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

}  // namespace

// Started with posix_spawn rather than GSubprocess: the latter watches the child from GLib's own
// worker thread, whose locking the thread sanitizer cannot see into.
LoopbackServer::LoopbackServer(const std::filesystem::path& files) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("the loopback server did not start: no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output survives the exec, while both original pipe ends close
    // there. Once the parent closes its own write end, a child that dies early ends the read below
    // instead of blocking it.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Named locals, because argv keeps pointers into both strings until the spawn call returns.
    const std::string script = KESTRELIN_LOOPBACK_SERVER;
    const std::string folder = files.string();
    const char* argv[] = {"python3", script.c_str(), folder.c_str(), nullptr};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawn takes argv unqualified
    const int spawned =
        posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("the loopback server did not start");
    }
    const std::string line = read_line(out[0]);
    ::close(out[0]);
    // An empty line is a parse error and leaves the port at 0; "8080" gives 8080.
    const auto parsed = std::from_chars(line.data(), line.data() + line.size(), m_port);
    if (parsed.ec != std::errc() || m_port <= 0) {
        // A constructor that throws gets no destructor call, so the running child must be ended
        // here.
        stop();
        throw std::runtime_error("the loopback server gave no port");
    }
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::stop() noexcept {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // Waiting reaps the killed child, so no zombie stays behind; a signal that interrupts the
        // wait only repeats it.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
    }
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

LoopbackServer::Stats LoopbackServer::stats() const {
    // Declared before the client so that it is destroyed after it: the client resumes coroutines
    // on this pool.
    runtime::WorkerPool workers{1};
    auto client = HttpClient::create({}, workers);
    auto result = fetch(*client, HttpRequest{.method = "GET", .url = url("/stats")});
    const auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr || response->status != 200) {
        throw std::runtime_error("the loopback server gave no figures");
    }
    auto document = nlohmann::json::parse(response->body);
    Stats stats;
    // A missing key reads as null, which has no items, and leaves the map empty.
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
    // Zeroed, so the port is 0 and the kernel picks a free one; getsockname then writes the chosen
    // port back here.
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
    // Without the thread nothing accepts: the kernel completes connections into the backlog, and
    // clients wait for an answer.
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

// The shutdown makes a blocked accept4 fail, which ends the thread. Closing waits for the join, so
// the thread never uses a descriptor number that was already released.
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
    // The request is a parameter, not a capture, so it lives in the coroutine's own frame.
    auto run = [](HttpClient& on, HttpRequest sent) -> runtime::Task<HttpResult> {
        co_return co_await on.exchange(std::move(sent));
    };
    return runtime::sync_wait(run(client, std::move(request)));
}

}  // namespace kestrelin::http::testing
