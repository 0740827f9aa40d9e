#pragma once
// The one JSON string writer of olvane-cli's output. Scripts on factory lines read it with every
// kind of tool and console, so the output is plain ASCII: characters outside it are written as
// \u escapes, and bytes that are not UTF-8 become U+FFFD instead of breaking the document.
#include <string>
#include <string_view>

// `utf8` as a quoted JSON string.
std::string JsonString(std::string_view utf8);
