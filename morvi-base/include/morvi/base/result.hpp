// Result<T>: a value or an English error text, shaped like C++23's std::expected so that a
// later standard needs only a `using`.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace morvi {

// The failure side of a Result, kept apart from values so that a Result whose value and error
// share a type, such as a string, can still tell a failure from a value.
template <class E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_;
};

// The usual way to return a failure: `return fail("program file is empty");`
inline Unexpected<std::string> fail(std::string message) {
    return Unexpected<std::string>(std::move(message));
}

// The value is held at variant index 0 and the error at index 1; the constructors name the index,
// so that T and E may be the same type.
template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(const T& value) : data_(std::in_place_index<0>, value) {}
    Result(T&& value) : data_(std::in_place_index<0>, std::move(value)) {}
    // Takes an Unexpected of any type that E can be built from: fail's string also fills a Result
    // whose error is a string of another form.
    template <class G>
    requires std::is_constructible_v<E, G> Result(Unexpected<G> failure)
        : data_(std::in_place_index<1>, std::move(failure).error()) {}

    bool has_value() const { return data_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // On a failed Result, std::get throws std::bad_variant_access; callers check has_value first.
    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    // On a successful Result this throws std::bad_variant_access too.
    const E& error() const { return std::get<1>(data_); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    // A default-constructed Result<void> is a success, with an empty error that is never read.
    Result() = default;
    template <class G>
    requires std::is_constructible_v<E, G> Result(Unexpected<G> failure)
        : error_(std::move(failure).error()), ok_(false) {}

    bool has_value() const { return ok_; }
    explicit operator bool() const { return ok_; }
    void value() const {}
    const E& error() const { return error_; }

private:
    E error_{};
    bool ok_ = true;
};

}  // namespace morvi
