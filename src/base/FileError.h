#pragma once
// A failed file operation: the system's text for it and the operating system's reason.
#include <string>

struct FileError {
    std::string text;   // e.g. "Could not save data in /path/CustomNames.cfg."
    std::string reason; // strerror of the failing call, may be empty

    std::string Describe() const { return reason.empty() ? text : text + " (" + reason + ")"; }
};
