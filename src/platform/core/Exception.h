#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace zantoro {

// Base of every error the program raises itself. Log lines print
// "class: message", so each error type names itself through ClassName().
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}

    virtual std::string ClassName() const { return "Exception"; }
    std::string Message() const { return what(); }
};

// Class name of any caught exception: ours name themselves, standard ones
// answer with a fixed family name so log lines stay readable.
std::string ExceptionClassName(const std::exception& e);

// "class: message" of an exception, the form log lines and error texts use.
// An error a user can do something about (running out of memory) is told in
// Chinese, with what to do, before it.
std::string DescribeException(const std::exception& e);

// The text a message box shows for an error that reached it: the error's
// own message, with the Chinese advice before it for an error a user can do
// something about (running out of memory).
std::string ErrorMessage(const std::exception& e);

} // namespace zantoro
