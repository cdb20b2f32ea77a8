#pragma once

#include <QString>

#include <exception>

// A failure the user may be shown: its text comes from a string table in the current locale.
// what() names only the kind of failure, never data, so generic handlers cannot log a secret.
class LocalizedError : public std::exception
{
public:
    virtual QString localizedDescription() const = 0;
};
