// A value or the reason there is none: the one shape of a fallible step's result (a parse, a
// file written, a setting read) in every layer, so no caller has to know whether an empty
// string, a false or a null out-parameter was the signal. It follows C++23's std::expected
// in names, so moving to the standard type later is a rename.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kest {

// The reason, wrapped so that a std::string value and a std::string error stay apart.
template <typename Error = std::string>
struct Unexpected {
    Error error;
};
template <typename Error>
Unexpected(Error) -> Unexpected<Error>;
inline Unexpected<std::string> Failure(std::string why) { return {std::move(why)}; }

template <typename Value, typename Error = std::string>
class Expected {
public:
    Expected(Value value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <typename E, typename = std::enable_if_t<std::is_convertible_v<E, Error>>>
    Expected(Unexpected<E> failure) : m_state(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    const Value& value() const& { return std::get<0>(m_state); }
    Value& value() & { return std::get<0>(m_state); }
    Value&& value() && { return std::get<0>(std::move(m_state)); }
    const Value& operator*() const& { return value(); }
    Value& operator*() & { return value(); }
    const Value* operator->() const { return &value(); }
    Value* operator->() { return &value(); }
    template <typename U>
    Value value_or(U&& other) const& {
        return has_value() ? value() : static_cast<Value>(std::forward<U>(other));
    }

    const Error& error() const { return std::get<1>(m_state); }

private:
    std::variant<Value, Error> m_state;
};

// A step that gives nothing back but can fail.
template <typename Error>
class Expected<void, Error> {
public:
    Expected() = default;
    template <typename E, typename = std::enable_if_t<std::is_convertible_v<E, Error>>>
    Expected(Unexpected<E> failure) : m_error(std::move(failure.error)) {}

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

using Status = Expected<void>;

}  // namespace kest
