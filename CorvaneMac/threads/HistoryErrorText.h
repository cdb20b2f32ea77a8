#pragma once

#include <QString>

#include <exception>

// What the thread history tells the user about a failed read of machines or threads.
QString historyErrorText(std::exception_ptr error);
