#pragma once
// The data-exchange check of an integer field of a dialog: the text is read in the C locale and
// checked against the field's range; a refusal carries the class library's text.
#include <optional>
#include <string>
#include <string_view>

// The value of `text` when it is a whole integer (blanks around it allowed) within [min, max];
// nullopt with `message` set to "Enter an integer." or "Enter a number between MIN and MAX."
// otherwise.
std::optional<int> DdxInteger(std::string_view text, int min, int max, std::string& message);
