#pragma once
// What the server accepts as user names, character names and e-mail addresses.

#include <optional>
#include <string>
#include <string_view>

namespace meridian::server::names {

// 2 to 32 characters of valid UTF-8, with no white space and no control characters:
// the login command separates the name from the digest with a blank. Names hold no
// format characters (zero-width joiners and spaces, bidirectional controls) and no
// unassigned code points either: both make a name look like another, or like nothing.
bool validUserName(std::string_view name);

// A character name as typed, with blanks at either end removed; none when it is empty
// or silly: not 2 to 32 characters of valid UTF-8, control or format characters,
// unassigned code points, line breaks, runs of blanks, or no letter or digit at all.
std::optional<std::string> characterName(std::string_view typed);

// What a name is compared by for uniqueness: ICU's confusable skeleton of the name
// case-folded and in NFC, so that a look-alike of a taken name ("\u0430lice" beside
// "alice") is taken too. The name itself is stored and shown as typed.
std::string uniquenessKey(std::string_view name);

// A plain address: one "@", a local part of up to 64 bytes without blanks, and a
// domain of dot-separated labels (letters, digits, hyphens, or any non-ASCII letter)
// ending in a label of two or more letters, or a dotted IPv4 address.
bool validEmail(std::string_view email);

// The key under which attempts on a name are counted: ASCII letters folded to lower case.
std::string foldCase(std::string_view name);

}  // namespace meridian::server::names
