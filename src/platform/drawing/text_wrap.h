#pragma once
// Breaking a label into lines at its blanks, for the widgets' and the scene's texts. A word
// is never cut: a line holds at least one whole word, however narrow the width.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace meridian {

// The width of a piece of text, in the caller's units (pixels of a font at a size).
using TextMeasure = std::function<float(std::string_view)>;

// The text in lines no wider than `width` where its words allow, broken at blanks
// (the blank at a break is dropped, as are blanks at a line's ends) and at its own
// line breaks. A width of 0 or less breaks only at the text's own line breaks.
std::vector<std::string> wrapAtWords(std::string_view text, float width, const TextMeasure& measure);

}  // namespace meridian
