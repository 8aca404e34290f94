#pragma once
// The runtime's exception hierarchy. Platform and stream failures are thrown as
// one of these; script errors are never exceptions (see script/Code_Error.h).
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Too few bytes left for a read, a bad length, a sub-stream that does not inflate.
class EReadError : public Exception {
public:
    explicit EReadError(const std::string& message = "Stream read error") : Exception(message) {}
};

// A text that does not spell what it should (a bad hexadecimal pair, a bad number).
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& message) : Exception(message) {}
};

// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
    explicit EInOutError(const std::string& message) : Exception(message) {}
};
