// The exception family every error of bramvel belongs to.
#pragma once

#include <exception>
#include <memory>
#include <string>

/// Base of every exception bramvel throws itself. Carries a message text;
/// `describe` gives the report shown to the user.
class creaturesException : public std::exception {
public:
    explicit creaturesException(const std::string& message);
    /// Stores the pointer without copying: only for literals and texts that outlive the exception.
    explicit creaturesException(const char* message) noexcept;
    /// Copies announce themselves on the error stream so that accidental catch-by-value shows up.
    creaturesException(const creaturesException& other);
    creaturesException& operator=(const creaturesException&) = delete;
    ~creaturesException() override;

    const char* what() const noexcept override { return message; }
    virtual std::string describe() const;

private:
    bool owns;
    const char* message;
};

/// Syntax errors in catalogue files.
class catalogueException : public creaturesException {
public:
    using creaturesException::creaturesException;
};

/// Errors of the genome reader.
class genomeException : public creaturesException {
public:
    using creaturesException::creaturesException;
};

/// Errors of the MNG music reader and player; keeps the script line of a parse error (0 otherwise).
class MNGFileException : public creaturesException {
public:
    MNGFileException(const std::string& message, int line = 0) : creaturesException(message), line(line) {}
    int line;
};
