/*
 * Lets session operations return an expected failure as a value instead of throwing it.
 */
#pragma once

#include <utility>
#include <variant>

#include "session/api_error.hpp"

namespace kestrelin::session {

// A value, or the ApiError that took its place.
template <typename T>
class [[nodiscard]] Result {
  public:
    // Both constructors are implicit, so a coroutine can co_return a plain value or an ApiError.
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(ApiError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return m_state.index() == 0; }
    // Throws std::bad_variant_access unless ok() is true.
    T& value() { return std::get<0>(m_state); }
    ApiError& error() { return std::get<1>(m_state); }

  private:
    std::variant<T, ApiError> m_state;
};

}  // namespace kestrelin::session
