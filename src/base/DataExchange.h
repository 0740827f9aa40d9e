#pragma once
// The data-exchange check of an integer field of a dialog: the text is read in the C locale and
// checked against the field's range; a refusal carries the class library's text.
#include <string_view>

#include "base/Error.h"

// The value of `text` when it is a whole integer (blanks around it allowed) within [min, max];
// otherwise the error "Enter an integer." or "Enter a number between MIN and MAX.".
CResult<int> DdxInteger(std::string_view text, int min, int max);
