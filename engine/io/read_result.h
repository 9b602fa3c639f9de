// The result of reading something from a movie file: a value, or a reason a person can read.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace spoolmar {

struct ReadError {
    std::string reason;
};

template <class T> class ReadResult {
public:
    ReadResult(T value) : state_(std::move(value)) {}
    ReadResult(ReadError error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

    // Empty when ok().
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<ReadError>(state_).reason;
    }

private:
    std::variant<T, ReadError> state_;
};

} // namespace spoolmar
