/*
 * Runs the session commands for tests the way a page would call them, and looks at the keyring
 * from outside the code under test. A call names a command; the dispatcher hands it to the handler
 * bound in the constructor, which runs it on the harness's one session state, and the reply either
 * fulfils a promise or goes to a callback. The free functions at the end run secret-tool with one
 * shared set of attributes, so a test can read, plant or remove the stored item without going
 * through the session.
 */
#include "harness.hpp"

#include <cstdio>
#include <stdexcept>

#include "session/commands.hpp"

namespace kestrelin::session::testing {

using bridge::Answer;
using bridge::AsyncHandler;
using bridge::Json;

ServerInfo server_at(const std::string& api_base) {
    return ServerInfo{api_base, "", false, "1.0.0", false};
}

// The class declares the pool, then the session, then the dispatcher, and members are built in
// that order whatever this list says. The session is handed a pool that exists already, and the
// pool is destroyed last. The lambdas keep `this`, so the harness has to stay at one address.
Harness::Harness(ServerInfo server, http::HttpTimeouts timeouts, http::HttpLimits limits)
    : m_session(std::make_unique<SessionState>(std::move(server), m_workers, timeouts, limits)),
      m_dispatcher(bridge::own_commands(),
                   [this](std::function<void()> task) { m_workers.post(std::move(task)); }) {
    auto bind = [this](std::string_view name, auto command) {
        m_dispatcher.bind(
            name, AsyncHandler([this, command](bridge::Arguments args, bridge::Reply reply) {
                command(*m_session, std::move(args), std::move(reply));
            }));
    };
    bind("session_login", &commands::session_login);
    bind("session_restore", &commands::session_restore);
    bind("session_logout", &commands::session_logout);
    bind("session_token", &commands::session_token);
    bind("api_request", &commands::api_request);
}

Harness::~Harness() = default;

std::future<Answer> Harness::start(std::string_view command, Json args) {
    // A promise can only be moved, so the lambda holds it through a shared pointer and stays
    // copyable, as a std::function needs. The pointer also keeps the promise alive after this
    // function has returned. A second answer would make set_value throw.
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    m_dispatcher.dispatch(command, std::move(args),
                          bridge::Reply([answer](Answer a) { answer->set_value(std::move(a)); }));
    return future;
}

void Harness::start(std::string_view command, Json args, std::function<void(Answer)> done) {
    m_dispatcher.dispatch(command, std::move(args), bridge::Reply(std::move(done)));
}

Answer Harness::call(std::string_view command, Json args) {
    return start(command, std::move(args)).get();
}

Answer Harness::login(const std::string& email, const std::string& password) {
    return call("session_login", {{"email", email}, {"password", password}, {"lang", "en"}});
}

Answer Harness::token(std::optional<bool> force) {
    Json args{{"lang", "en"}};
    // An absent `force` is left out of the arguments altogether, so a test can tell "not given"
    // from an explicit false.
    if (force) {
        args["force"] = *force;
    }
    return call("session_token", std::move(args));
}

Json Harness::request_args(const std::string& method, const std::string& path, Json body,
                           const std::string& lang) {
    // All four keys are present in each call; a missing body travels as JSON null, not as a
    // missing key.
    return {{"method", method}, {"path", path}, {"body", std::move(body)}, {"lang", lang}};
}

Answer Harness::request(const std::string& method, const std::string& path, Json body,
                        const std::string& lang) {
    return call("api_request", request_args(method, path, std::move(body), lang));
}

namespace {

// Makes one shell word of the text. A single quote can't be escaped inside single quotes, so each
// one closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string attributes(const std::string& account) {
    return "service io.kestrelin.desktop username " + quoted(account) + " target default";
}

}  // namespace

std::optional<std::string> stored_secret(const std::string& account) {
    auto command = "secret-tool lookup " + attributes(account) + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("secret-tool did not start");
    }
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        // Appends by byte count, so a NUL or a line break in the secret survives.
        out.append(buffer, got);
    }
    int status = ::pclose(pipe);
    // Any non-zero exit status reads as "nothing stored".
    if (status != 0) {
        return std::nullopt;
    }
    return out;
}

void store_with_secret_tool(const std::string& account, const std::string& secret,
                            const std::string& extra) {
    auto command = "secret-tool store --label=other-client " + attributes(account);
    // The extra attribute makes the item differ from one with the same account, so it is stored
    // beside it and doesn't replace it.
    if (!extra.empty()) {
        command += " copy " + quoted(extra);
    }
    FILE* pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr) {
        throw std::runtime_error("secret-tool did not start");
    }
    // The secret goes through standard input, which needs no quoting and keeps it off the command
    // line.
    std::fwrite(secret.data(), 1, secret.size(), pipe);
    if (::pclose(pipe) != 0) {
        throw std::runtime_error("secret-tool could not store");
    }
}

void clear_stored(const std::string& account) {
    auto command = "secret-tool clear " + attributes(account) + " 2>/dev/null";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the tests call it between calls, never from threads.
    if (std::system(command.c_str()) == -1) {
        throw std::runtime_error("secret-tool did not start");
    }
}

}  // namespace kestrelin::session::testing
