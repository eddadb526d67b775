// Escape placeholders and separator splitting of record line text.
#include "field_text.h"

#include <array>

#include "ipdr/export/line_parser.h"

namespace {

// Escaped character and the character of its placeholder pair (a backslash comes first in both).
struct EscapePair {
    char literal;
    char placeholder;
};

// No character stands in both columns, so a backslash pair is either an escaped literal or a
// placeholder, and the index found in one column picks its partner in the other.
constexpr std::array<EscapePair, 7> kEscapePairs{{
    {'(', '@'},
    {')', '#'},
    {',', '$'},
    {';', '='},
    {'[', '+'},
    {']', '-'},
    {'\\', '|'},
}};

int literalIndex(char c) {
    for (size_t i = 0; i < kEscapePairs.size(); ++i)
        if (kEscapePairs[i].literal == c) return static_cast<int>(i);
    return -1;
}

int placeholderIndex(char c) {
    for (size_t i = 0; i < kEscapePairs.size(); ++i)
        if (kEscapePairs[i].placeholder == c) return static_cast<int>(i);
    return -1;
}

// Rewrites the second character of every backslash pair whose second character `from`
// recognises (for which `to` gives the replacement); pairs are read left to right.
template <typename Recognise, typename Rewrite>
void rewritePairs(std::string& text, Recognise from, Rewrite to) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') continue;
        int k = from(text[i + 1]);
        if (k >= 0) {
            text[i + 1] = to(k);
            // The pair is used up. Without this step, restoring `\|@` to `\\@` would go on to read
            // the new backslash and '@' as another pair and end with `\\(`.
            ++i;
        }
    }
}

}  // namespace

// `a\,b` becomes `a\$b`, so a later split at commas finds none there; `\\,` becomes `\|,` and its
// comma stays a separator.
void encodeEscapes(std::string& text) {
    rewritePairs(text, literalIndex, [](int k) { return kEscapePairs[k].placeholder; });
}

// Drops the backslash too, so `a\$b` becomes `a,b`. Building a second string keeps a decoded
// backslash from being read again: `\|$` gives `\$`, not a comma.
void decodeEscapes(std::string& text) {
    if (text.find('\\') == std::string::npos) return;  // no pair to decode
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int k = (text[i] == '\\' && i + 1 < text.size()) ? placeholderIndex(text[i + 1]) : -1;
        if (k >= 0) {
            out.push_back(kEscapePairs[k].literal);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    text.swap(out);
}

namespace ipdr::detail {

void encodeCommaEscapes(std::string& text) {
    // Every escaped pair is stepped over as a whole, so "\\," stays an escaped backslash
    // followed by a separator.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\' || literalIndex(text[i + 1]) < 0) continue;
        if (text[i + 1] == ',') text[i + 1] = '$';
        ++i;
    }
}

void decodeCommaPlaceholders(std::string& text) {
    if (text.find('\\') == std::string::npos) return;  // no pair to decode
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '$') {
                out.push_back(',');
                ++i;
                continue;
            }
            // An escaped literal is copied as a whole pair: in `\\$` the second backslash belongs
            // to the first, so the '$' is plain text and not a comma placeholder.
            if (literalIndex(text[i + 1]) >= 0) {
                out.push_back(text[i]);
                out.push_back(text[++i]);
                continue;
            }
        }
        out.push_back(text[i]);
    }
    text.swap(out);
}

void restoreEscapedPairs(std::string& text) {
    rewritePairs(text, placeholderIndex, [](int k) { return kEscapePairs[k].literal; });
}

// "a,,b," gives "a" and "b". The parts are views into `text`, so its storage must outlive them.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "a,(b,c),d" gives "a", "(b,c)" and "d"; empty parts are kept. Backslashes mean nothing here: an
// escaped bracket or separator counts as a plain one unless it was turned into a placeholder
// before.
std::vector<std::string_view> splitTopLevel(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    int round = 0;
    int square = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A closing bracket with nothing open leaves its count at 0; an opening one that is never
        // closed keeps later separators from splitting.
        if (c == '(')
            ++round;
        else if (c == ')' && round > 0)
            --round;
        else if (c == '[')
            ++square;
        else if (c == ']' && square > 0)
            --square;
        else if (c == separator && round == 0 && square == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // After a trailing separator `start` equals the text's size, which substr accepts, and an
    // empty part is added; an empty text gives one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

// The outermost pair counts: "f(a(b)c)" gives "a(b)c", and "()" gives an empty text and true.
// `*inner` is written only on success.
bool enclosedText(std::string_view text, char open, char close, std::string_view* inner) {
    size_t first = text.find(open);
    if (first == std::string_view::npos) return false;
    size_t last = text.rfind(close);
    if (last == std::string_view::npos || last < first) return false;
    *inner = text.substr(first + 1, last - first - 1);
    return true;
}

}  // namespace ipdr::detail
