// Runs one shell command line and describes an unsuccessful outcome in one line; answers the
// running executable's path and directory from /proc/self/exe. Main thread only: system()
// changes process-wide signal dispositions while it waits.
#pragma once

#include <string>

// True only when the command ran and exited with code 0. On every other false result except
// an empty command line, `failure` is replaced by a text built from `description`.
bool RunCommand(const std::string& command, const std::string& description, std::string& failure);
// The failure text for a status returned by system() (`error_number` is errno for a negative
// status); empty when the status is a successful exit.
std::string DescribeCommandStatus(int status, int error_number, const std::string& description);
// Full path of the running executable, or "/opt/vuvuvavud/razuzirovoruza".
std::string GetExecutablePath();
// Directory of the running executable without a trailing slash, or "/opt/vuvuvavud/".
std::string GetExecutableDirectory();
