/*
 * Runs the Node test server as a child process and talks to its test controls over HTTP. The
 * constructor returns once the server has printed its ready line, from which the base URL is
 * taken, so a constructed object can be used at once. Calls to the controls block and turn any
 * failure into an exception.
 */
#include "dev_server.hpp"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable; the child gets the test's own
// environment through it.
extern char** environ;

namespace kestrelin::session::testing {
namespace {

constexpr std::string_view ready_prefix = "devserver listening on ";

// libcurl takes any return value other than the number of bytes it handed over as an error and
// aborts the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Reads one line from the pipe; empty when the pipe closes first.
std::string read_line(int fd) {
    std::string line;
    char c = 0;
    // A closed pipe and a read error both end the loop, and a line without its newline is dropped,
    // so half a ready line is not mistaken for a whole one.
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return {};
}

}  // namespace

DevServer::DevServer() {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("devserver: no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order added: the write end must become standard output
    // before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    std::string script = std::string(KESTRELIN_DEVSERVER_DIR) + "/src/main.js";
    // Port 0 lets the system pick a free port, so test runs side by side do not collide; the ready
    // line tells which one it was.
    const char* argv[] = {"node", script.c_str(), "--port", "0", nullptr};
    int spawned =
        posix_spawnp(&m_pid, "node", &actions, nullptr, const_cast<char**>(argv), environ);
    // The parent's write end is closed next. If it stayed open, read_line would wait forever for a
    // child that died without printing a line.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("devserver: node could not start");
    }
    auto line = read_line(out[0]);
    ::close(out[0]);  // the server writes nothing more on standard output
    if (!line.starts_with(ready_prefix)) {
        // No destructor runs when a constructor throws, so the child has to be ended here or it
        // would outlive the test.
        stop();
        throw std::runtime_error("devserver: no ready line");
    }
    m_url = line.substr(ready_prefix.size());
}

DevServer::~DevServer() {
    stop();
}

void DevServer::stop() {
    // Besides making a second call harmless, this keeps kill from being given 0 or -1, which
    // address whole groups of processes.
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // Waiting collects the child, so it leaves no zombie and is gone when stop returns.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bridge::Json DevServer::control(const std::string& method, const std::string& path,
                                const bridge::Json& body) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    std::string url = m_url + "/_test" + path;
    // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so payload must live until the
    // transfer is over.
    std::string payload = body.is_null() ? "" : body.dump();
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers);
    // CURLOPT_CUSTOMREQUEST changes just the method word; setting POSTFIELDS for a GET would still
    // send it with a body.
    if (method != "GET") {
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, payload.c_str());
    }
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 30L);
    auto code = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    if (code != CURLE_OK || status >= 300) {
        throw std::runtime_error("devserver control " + path + " failed: " + answer);
    }
    return answer.empty() ? bridge::Json(nullptr) : bridge::Json::parse(answer);
}

// The path "/auth/login" is looked up as "/_api/auth/login". One that was not requested since the
// reset is missing from the counts and gives 0.
int DevServer::count(const std::string& api_path) const {
    auto counts = control("GET", "/counts")["counts"];
    auto found = counts.find("/_api" + api_path);
    return found == counts.end() ? 0 : found->get<int>();
}

bridge::Json DevServer::requests() const {
    return control("GET", "/requests")["requests"];
}

}  // namespace kestrelin::session::testing
