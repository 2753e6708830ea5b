// Paths, file tests, removal, directory creation, moving, copying, whole-file reads and text
// encoding conversion. Nothing here logs or prints: every outcome is the result value.
// Functions that "examine the path itself" use lstat and never follow a final symbolic link.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

// Bytes allocated with malloc/calloc, freed with free() by the last holder. Empty (null) on
// failure; the byte count travels beside it through an output parameter.
using SharedBuffer = std::shared_ptr<unsigned char>;

// strftime format of every local time written as text.
extern const char* const kTimeStampFormat;  // "%Y-%m-%d %H:%M:%S"

// Directory of the running executable with a trailing '/', cached after the first success;
// "/opt/vuvuvavud/" when it cannot be worked out. Never empty.
std::string GetInstallDirectory();
bool ResolvePath(const std::string& path, std::string& resolved);
std::string PathJoin(const std::string& base, const std::string& tail);
std::string GetFileName(const std::string& path);
std::string GetParentDirectory(const std::string& path);
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// True for a regular file or for any symbolic link, dangling ones included.
bool IsRegularFile(const std::string& path);
bool IsExecutable(const std::string& path);
bool RemoveFile(const std::string& path);
bool RemoveDirectoryTree(const std::string& path);
bool CreateDirectories(const std::string& path, mode_t mode);
bool MoveFile(const std::string& source, const std::string& destination);
bool CopyFile(const std::string& source, const std::string& destination);
SharedBuffer ReadWholeFile(const std::string& path, size_t& count);
SharedBuffer ConvertEncoding(const void* input, size_t length, const char* from, const char* to,
                             size_t& count);
