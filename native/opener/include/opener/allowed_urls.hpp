#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelin::opener {

// Address patterns in which "*" stands for any text; everything else matches itself exactly.
class AllowedUrls {
  public:
    explicit AllowedUrls(std::vector<std::string> patterns);

    // The patterns of this build: the service's server, the product's web site and the phone
    // app's store pages.
    static AllowedUrls from_build();

    bool allows(std::string_view url) const;
    std::span<const std::string> patterns() const { return m_patterns; }

  private:
    std::vector<std::string> m_patterns;
};

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace kestrelin::opener
