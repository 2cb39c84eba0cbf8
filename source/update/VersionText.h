#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The version file's contents: one release number such as "1.2.0", decimal
// components separated by dots, optionally tagged with a short "-" or "+"
// suffix ("2.0-beta"). Whatever a server sends is checked here before it is
// compared or shown on a button.
namespace VersionText
{
    constexpr size_t maxLength = 32;

    // The text without surrounding ASCII white space when it is such a
    // version of at most maxLength characters: digits in every component, no
    // empty component, a suffix of letters, digits, '.', '-' and '+' only.
    // Nothing otherwise (error pages, "v1.2", markup, anything longer).
    std::optional<std::string> validate (std::string_view body);

    // True when `candidate` is a later release than `running`. Both are read
    // component by component up to the first character that is neither a
    // digit nor a dot, each component saturating (a huge number stays huge
    // instead of wrapping), a missing component counting as 0: 1.2 is later
    // than 1.1.1, 1.1 is not. A suffix never counts, so 1.1.1-rc.2 is not
    // later than 1.1.1.
    bool isNewer (std::string_view candidate, std::string_view running);
}
