#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

// The one way a step of the toolkit fails: it returns a Result, which holds either its value or
// the error that stopped it. Errors are typed records of their room (a kind the caller can test,
// and a message in words a user can act on); only the tools turn them into what they print.
// The names follow std::expected, which this can give way to once the tree moves past C++20.
namespace tulma {

template <class E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    E& error() & { return error_; }
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_;
};

// return tulma::fail(SomeError{Kind::Missing, "..."});
template <class E>
Unexpected<std::decay_t<E>> fail(E&& error) {
    return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T>
    requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::decay_t<U>, Result>)&&(
        !std::is_same_v<std::decay_t<U>, Unexpected<E>>)Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G> failure)
        : state_(std::in_place_index<1>, std::move(failure).error()) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return checked(*this); }
    const T& value() const& { return checked(*this); }
    T&& value() && { return std::move(checked(*this)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & {
        assert(!has_value());
        return *std::get_if<1>(&state_);
    }
    const E& error() const& {
        assert(!has_value());
        return *std::get_if<1>(&state_);
    }
    E&& error() && { return std::move(error()); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    template <class Self>
    static auto& checked(Self& self) {
        assert(self.has_value());
        return *std::get_if<0>(&self.state_);
    }

    std::variant<T, E> state_;
};

// A step that gives nothing back but may fail.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G> failure)
        : failed_(true), error_(std::move(failure).error()) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & {
        assert(failed_);
        return error_;
    }
    const E& error() const& {
        assert(failed_);
        return error_;
    }
    E&& error() && { return std::move(error()); }

private:
    bool failed_ = false;
    E error_{};
};

} // namespace tulma
