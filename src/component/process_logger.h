// The process-wide logger references and the logger stage of start-up.
//
// The logger owner holds the process logger from the moment it exists until static clean-up
// at exit. The published logger points to the same object, but only once it has been opened.
// Every logging site tests its reference for null and skips the message when there is none;
// LogTo does exactly that.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>

#include "component/as_log.h"

// Null when there is no logger object.
std::shared_ptr<IASLog> GetLoggerOwner();
IASLog* GetOwnedLogger();
// Replaces the owned logger, releasing the previous one. A published logger that pointed to
// the previous object is cleared with it, so it can never dangle.
void SetLoggerOwner(std::shared_ptr<IASLog> logger);

// Null until the process logger has been opened.
IASLog* GetPublishedLogger();
void SetPublishedLogger(IASLog* logger);

// Logs one printf-style message at `level` through `logger`; does nothing and answers false
// when `logger` is null. Otherwise answers what IASLog::Log answers.
bool LogTo(IASLog* logger, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool VLogTo(IASLog* logger, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Creates the process logger for `install_directory`, hands it to the logger owner, points it
// at "Log/zirodavuz.log" there with the threshold diagnose and a rotation size of 1 MiB, opens
// it and publishes it. False when it cannot be created or opened (the published logger then
// stays null), or when the path would not fit in 1024 bytes.
bool CreateProcessLogger(const std::string& install_directory);
