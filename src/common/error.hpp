#pragma once
// The error value every fallible step returns: a message plus the chain of
// causes that led to it, outermost first. It is printed once, by the entry.

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tracewell {

struct Error {
    std::string message;
    std::vector<std::string> causes;  // outermost first

    // The system error `errnum` as "<description> (os error <n>)".
    static Error system(int errnum);
    // `inner` becomes the first cause of a new error whose message is `context`.
    static Error with_context(std::string context, Error inner);
};

// The multi-line report that follows "Error: ": the message, then, when there
// are causes, a blank line, "Caused by:" and one (or numbered) cause lines.
std::string render_report(const Error& error);

// A value or an error. Kept deliberately small: the program only needs to
// construct, test and take apart.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& operator*() { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    Error& error() { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

struct Ok {};
using Status = Result<Ok>;

}  // namespace tracewell
