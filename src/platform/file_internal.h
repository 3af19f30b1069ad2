// What the .cpp files of the file layer share: how a failure becomes its Status, and what the test
// hooks and the observer say.  For the file layer itself only (platform/file*.cpp,
// platform/directory_services.cpp, platform/temp_file.cpp, platform/record_file.cpp and
// platform/file_view.cpp); nothing else includes this header.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace kvot {

// The directory that holds the host path's last name: "." for a name alone, "/" for a name in
// the root.
std::string DirectoryOfHost(const std::string& host_path);

// The DOS error of an open (or a look at a name, a delete, a rename, a link) that failed in
// `files` with `error_number` (errno): a missing name in a missing directory is a missing path,
// not a missing file.
int OpenError(FileSystem& files, int error_number, const std::string& host_path);

// A failure of such a step, with its DOS error as OpenError gives it.
Status OpenFailure(FileSystem& files, FileOperation operation, std::string_view path,
                   const std::string& host_path, int error_number);

// A failure the operating system reported through `error_number` (errno), with its DOS error as
// `context` maps it (that of an open is made by OpenFailure).
Status SystemFailure(FileOperation operation, std::string_view path, const std::string& host_path,
                     int error_number, IoContext context);

// A failure that the operating system did not report (an unmapped drive, a refusal of a test's
// hook).
Status OwnFailure(FileOperation operation, std::string_view path, const std::string& host_path,
                  int dos_error);

// A failure whose DOS error and errno the caller chose.
Status Failure(FileOperation operation, std::string_view path, std::string_view host_path,
               int dos_error, int error_number);

}  // namespace kvot
