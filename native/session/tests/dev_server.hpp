#pragma once

#include <sys/types.h>

#include <string>

#include "bridge/json.hpp"

namespace kestrelin::session::testing {

// The local service server (devserver/) in a child process on a free loopback port.
class DevServer {
  public:
    DevServer();  // throws std::runtime_error when it does not come up
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;
    ~DevServer();

    const std::string& url() const { return m_url; }
    std::string api_base() const { return m_url + "/_api"; }

    // A call to the server's test controls under "/_test"; gives the answer's JSON (null when
    // empty) and throws when the control refuses.
    bridge::Json control(const std::string& method, const std::string& path,
                         const bridge::Json& body = nullptr) const;
    // Requests counted by the server since the last reset, for one path under "/_api".
    int count(const std::string& api_path) const;
    // The server's request log, oldest first.
    bridge::Json requests() const;
    void reset() const { control("POST", "/reset"); }

    // Ends the server now (the destructor then does nothing more).
    void stop();

  private:
    pid_t m_pid = -1;
    std::string m_url;
};

}  // namespace kestrelin::session::testing
