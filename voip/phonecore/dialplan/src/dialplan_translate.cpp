// Translation of a digit map into POSIX extended regular expressions: the character rules,
// the simple translation and the plan translation with its partial and continuation
// patterns.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "callmgr/dialplan.h"
#include "dialplan_log.h"

namespace callmgr::dialplan {
namespace {

// The partial patterns exist for 1 to 19 elements.
constexpr int kPartials = MAXDIAL_NUM - 1;
constexpr std::string_view kAnyKey = "[*#0-9]";

enum class Kind { Element, Separator, Ignored, End, Invalid };

// A default Token means the end of the map, which is what next() returns once the text is used up.
struct Token {
    Kind kind = Kind::End;
    std::string text;  // an element's expression
    bool dot = false;  // the element is '.'
    char ch = 0;
};

// These characters are skipped outside brackets. A ']' gets here only without its '[', since
// bracket() consumes the closing one itself.
bool isIgnored(char c) {
    return std::string_view("()]ABCDLSTlst").find(c) != std::string_view::npos;
}

// Reads a digit map token by token. In plan mode the letters L, S, T (either case) stay in
// bracket expressions; in simple mode they are dropped there too.
class Lexer {
  public:
    Lexer(std::string_view map, bool planMode) : map_(map), planMode_(planMode) {}

    Token next() {
        Token token;
        if (at_ >= map_.size()) return token;
        const char c = map_[at_++];
        token.ch = c;
        token.kind = Kind::Element;
        if (c >= '0' && c <= '9') {
            token.text = c;
        } else if (c == 'x' || c == 'X') {
            token.text = "[0-9]";
        } else if (c == 'n' || c == 'N') {
            token.text = "[1-9]";
        } else if (c == 'm' || c == 'M') {
            token.text = "[2-9]";
        } else if (c == '*' || c == '#') {
            // The backslash keeps the '*' key literal; bare, it would repeat the element before
            // it.
            token.text = {'\\', c};
        } else if (c == '.') {
            // The dot repeats the previous element zero or more times: 12x. becomes 12[0-9]*. It
            // still counts as an element of its own, which the arithmetic in endAlternative
            // depends on.
            token.text = "*";
            token.dot = true;
        } else if (c == '[') {
            return bracket(token);
        } else if (c == '<') {
            return group(token);
        } else if (c == '|' || c == '+') {
            token.kind = Kind::Separator;
        } else if (isIgnored(c)) {
            token.kind = Kind::Ignored;
        } else {
            token.kind = Kind::Invalid;
        }
        return token;
    }

  private:
    // Copies the set up to the closing bracket: [x*] becomes [0-9*]. Only the capitals A to D are
    // dropped, and [1T] stays [1T] in plan mode but becomes [1] in simple mode.
    Token bracket(Token& token) {
        const std::size_t close = map_.find(']', at_);
        if (close == std::string_view::npos) return invalid(token);
        token.text = "[";
        for (const char c : map_.substr(at_, close - at_)) {
            if (c == 'x' || c == 'X') {
                token.text += "0-9";
            } else if (c >= 'A' && c <= 'D') {
                // dropped
            } else if (!planMode_ && std::string_view("LSTlst").find(c) != std::string_view::npos) {
                // dropped
            } else {
                token.text += c;
            }
        }
        token.text += ']';
        at_ = close + 1;
        return token;
    }

    // '<' source ':' target '>': the source digits; the target is skipped.
    Token group(Token& token) {
        const std::size_t close = map_.find('>', at_);
        const std::size_t colon = map_.find(':', at_);
        // The colon must come before the closing mark; one found further on belongs to a later
        // group.
        if (close == std::string_view::npos || colon == std::string_view::npos || colon > close) {
            return invalid(token);
        }
        // The source digits form a single element, however many keys they stand for: <12:3> is one
        // element with the text 12. An empty source gives an element without text, which
        // lastElement has to step over.
        for (const char c : map_.substr(at_, colon - at_)) {
            if (c < '0' || c > '9') return invalid(token);
            token.text += c;
        }
        at_ = close + 1;
        return token;
    }

    static Token invalid(Token& token) {
        token.kind = Kind::Invalid;
        // A zero ch makes logInvalid choose the message that names no character.
        token.ch = 0;  // not a bad character: a bad construct
        return token;
    }

    std::string_view map_;
    bool planMode_;
    std::size_t at_ = 0;
};

void logInvalid(const Token& token, const char* operation, int check) {
    if (token.ch) {
        DIALPLAN_LOG("dialplan format [ ch =%c ] is not valid![%s] %d \n", token.ch, operation,
                     check);
    } else {
        DIALPLAN_LOG("dialplan format is not valid![%s] %d \n", operation, check);
    }
}

// One alternative of the digit map: its elements and the lengths of its prefixes.
struct Alternative {
    std::vector<std::string> elements;
    std::vector<std::size_t> prefix{0};  // prefix[m]: text length of the first m elements
    std::vector<int> dots;               // element numbers (from 1) of the '.'s
};

// A sub-pattern of a partial pattern: the first m elements of an alternative.
struct Sub {
    int alternative;
    int m;
};

// Reads the map once, collecting the main pattern and, for each key count k, the sub-patterns that
// k keys may match. The texts are put together only in finish, after the sizes have been checked.
// A builder serves one run, because finish moves main_ away.
class PlanBuilder {
  public:
    explicit PlanBuilder(std::size_t budget) : budget_(budget) {}

    PlanTexts run(std::string_view map) {
        PlanTexts texts;
        Lexer lexer(map, true);
        main_ = "^";
        // The first alternative is opened before any token is read, so back() is valid in
        // addElement and endAlternative even for an empty map.
        alternatives_.emplace_back();
        for (;;) {
            const Token token = lexer.next();
            if (token.kind == Kind::End) break;
            switch (token.kind) {
                case Kind::Element:
                    if (!addElement(token)) return texts;
                    break;
                case Kind::Separator:
                    if (!endAlternative()) return texts;
                    // Each alternative needs its own anchors because '|' binds weakest: 12|13 must
                    // become ^12$|^13$, or the first half would also match longer numbers.
                    main_ += "$|^";
                    alternatives_.emplace_back();
                    break;
                case Kind::Ignored:
                    DIALPLAN_LOG("dialplan_parser2 format [ ch =%c ] is nothing[%s] %d \n",
                                 token.ch, "dialplan_parser2", 1);
                    break;
                default:
                    logInvalid(token, "dialplan_parser2", 2);
                    return texts;
            }
        }
        if (!endAlternative()) return texts;
        // The limit is still 0 when no alternative had an element, as with an empty map or one of
        // ignored characters only.
        if (limit_ == 0) {
            DIALPLAN_LOG("dialplan format not valid!*pMaxElements =0 [%s] %d \n",
                         "dialplan_parser2", 3);
            return texts;
        }
        DIALPLAN_LOG("pMaxElements=%d\n", limit_);
        main_ += '$';
        return finish(std::move(texts));
    }

  private:
    bool addElement(const Token& token) {
        Alternative& alt = alternatives_.back();
        alt.elements.push_back(token.text);
        alt.prefix.push_back(alt.prefix.back() + token.text.size());
        if (token.dot) {
            // The size is taken after the push, so element numbers start at 1.
            alt.dots.push_back(static_cast<int>(alt.elements.size()));
            if (alt.dots.size() > DIALPLAN_MAX_DOTS) {
                DIALPLAN_LOG("dialplan format is not valid![%s] %d \n", "dialplan_parser2", 4);
                return false;
            }
        }
        // An alternative past the element limit fails the plan: no need to read it on.
        if (alt.elements.size() > MAXDIAL_NUM) return tooLong(alt);
        main_ += token.text;
        return true;
    }

    bool tooLong(const Alternative& alt) {
        DIALPLAN_LOG("dialplan format is not valid![%s] %d bitnum=%d > MAXDIAL_NUM=%d\n",
                     "dialplan_parser2", 5, static_cast<int>(alt.elements.size()), MAXDIAL_NUM);
        return false;
    }

    bool endAlternative() {
        // The sub-patterns keep an index, not a pointer, because alternatives_ may move its
        // contents as it grows.
        const int index = static_cast<int>(alternatives_.size()) - 1;
        const Alternative& alt = alternatives_.back();
        const int n = static_cast<int>(alt.elements.size());
        if (n > MAXDIAL_NUM) return tooLong(alt);
        if (n == 0) return true;  // an empty alternative adds no partial pattern
        limit_ = std::max(limit_, n);
        if (alt.dots.empty()) {
            // Without a dot, k keys are compared with the first k elements: 12x adds 1, 12 and
            // 12[0-9] for k from 1 to 3.
            for (int k = 1; k <= std::min(n, kPartials); ++k) partial_[k].push_back({index, k});
            return true;
        }
        // A repeated element can take any number of keys, so partial patterns are wanted up to the
        // highest key count.
        limit_ = kPartials;
        const int d1 = alt.dots.front();
        for (int k = 1; k <= kPartials; ++k) {
            // Before the element that the first dot repeats, keys and elements still go one to
            // one.
            if (k < d1 - 1) {
                partial_[k].push_back({index, k});
                continue;
            }
            const int lo = std::min(d1, k);
            // A dot and the element it repeats may take no key at all, so k keys can reach two
            // elements further, and two more for each later dot within reach. For 12x. and k = 3,
            // lo is 3 and hi is 5 cut to 4, giving 12[0-9] and 12[0-9]*.
            int hi = k + 2;
            for (std::size_t i = 1; i < alt.dots.size() && alt.dots[i] <= hi; ++i) hi += 2;
            hi = std::min(hi, n);
            for (int m = lo; m <= hi; ++m) partial_[k].push_back({index, m});
        }
        return true;
    }

    // The text length of a sub-pattern body, plain or as a continuation.
    std::size_t bodyLength(const Sub& sub, bool continuation) const {
        const Alternative& alt = alternatives_[sub.alternative];
        const int last = lastElement(alt, sub.m);
        if (!continuation || last == 0 || isDot(alt, last)) return alt.prefix[sub.m];
        return alt.prefix[sub.m] - alt.elements[last - 1].size() + kAnyKey.size();
    }

    std::string body(const Sub& sub, bool continuation) const {
        const Alternative& alt = alternatives_[sub.alternative];
        const int last = lastElement(alt, sub.m);
        std::string text;
        for (int i = 1; i <= sub.m; ++i) {
            // A continuation accepts any key in place of its last element, so 12x with three
            // elements becomes 12[*#0-9]. A final dot is left alone, because it is a repetition
            // and not a key.
            if (continuation && i == last && !isDot(alt, last)) {
                text += kAnyKey;
            } else {
                text += alt.elements[i - 1];
            }
        }
        return text;
    }

    // The last element among the first m that writes any text (0: none).
    static int lastElement(const Alternative& alt, int m) {
        while (m > 0 && alt.elements[m - 1].empty()) --m;
        return m;
    }
    static bool isDot(const Alternative& alt, int element) {
        return std::find(alt.dots.begin(), alt.dots.end(), element) != alt.dots.end();
    }

    // "^b1$|^b2$|..." over the sub-patterns.
    std::size_t patternLength(const std::vector<Sub>& subs, bool continuation) const {
        if (subs.empty()) return 0;
        // One bar between neighbours and two anchors for each sub-pattern: 12[0-9] and 12[0-9]*
        // take 9 + 10 + 1 = 20 characters. This must stay in step with pattern().
        std::size_t length = subs.size() - 1;
        for (const Sub& sub : subs) length += bodyLength(sub, continuation) + 2;
        return length;
    }
    std::string pattern(const std::vector<Sub>& subs, bool continuation) const {
        std::string text;
        for (const Sub& sub : subs) {
            if (!text.empty()) text += '|';
            text += '^' + body(sub, continuation) + '$';
        }
        return text;
    }

    PlanTexts finish(PlanTexts texts) {
        // Sizes first, so that a plan over the budget builds nothing big.
        std::size_t bytes = main_.size();
        std::size_t longest = main_.size();
        for (int k = 1; k <= limit_ && k < DIALPLAN_PARTIALS; ++k) {
            const std::size_t p = patternLength(partial_[k], false);
            bytes += p;
            longest = std::max(longest, p);
            // The continuation of k comes from the sub-patterns of k + 1, so the last k has none.
            // For the map 12x the main pattern has 9 characters, the partials 3, 4 and 9 and the
            // continuations 10 and 11: 46 bytes in all, the longest being 11.
            if (k + 1 <= limit_ && k + 1 < DIALPLAN_PARTIALS) {
                const std::size_t x = patternLength(partial_[k + 1], true);
                bytes += x;
                longest = std::max(longest, x);
            }
        }
        // Two separate limits apply: one on the longest single pattern, one on the sum of all of
        // them.
        if (longest > DIALPLAN_MAX_PATTERN_CHARS) {
            DIALPLAN_LOG("dial plan pattern of %zu characters, more than %d: not valid\n", longest,
                         DIALPLAN_MAX_PATTERN_CHARS);
            return texts;
        }
        if (bytes > budget_) {
            DIALPLAN_LOG("dial plan needs %zu bytes of patterns, more than %zu: not valid\n", bytes,
                         budget_);
            return texts;
        }
        texts.main = std::move(main_);
        // The bounds must be the same as in the sizing loop above, or the bytes reported would not
        // fit the texts built.
        for (int k = 1; k <= limit_ && k < DIALPLAN_PARTIALS; ++k) {
            texts.partial[k] = pattern(partial_[k], false);
            if (k + 1 <= limit_ && k + 1 < DIALPLAN_PARTIALS) {
                texts.continuation[k] = pattern(partial_[k + 1], true);
            }
        }
        texts.limit = limit_;
        texts.bytes = bytes;
        // ok is set last, so the earlier returns hand back texts that are not marked as usable.
        texts.ok = true;
        return texts;
    }

    std::size_t budget_;
    std::string main_;
    std::vector<Alternative> alternatives_;
    // Indexed by the number of keys; slot 0 stays empty because k starts at 1.
    std::vector<Sub> partial_[DIALPLAN_PARTIALS];
    int limit_ = 0;
};

}  // namespace

// With anchored set, 12|13 becomes ^12$|^13$ and must match the whole number; without it, ^12|^13
// matches anything that begins that way. The plan's limits on elements and dots are not applied
// here.
SimpleText translateSimple(std::string_view digitmap, bool anchored) {
    SimpleText result;
    Lexer lexer(digitmap, false);
    std::string text = "^";
    for (;;) {
        const Token token = lexer.next();
        if (token.kind == Kind::End) break;
        switch (token.kind) {
            case Kind::Element:
                text += token.text;
                break;
            case Kind::Separator:
                text += anchored ? "$|^" : "|^";
                break;
            case Kind::Ignored:
                DIALPLAN_LOG("dialplan format [ ch =%c ] is nothing![%s] %d \n", token.ch,
                             "dialplan_parser", 1);
                break;
            default:
                logInvalid(token, "dialplan_parser", 2);
                // The partly built text is dropped: result receives its text and ok only after the
                // whole map has been read.
                return result;
        }
    }
    if (anchored) text += '$';
    result.text = std::move(text);
    result.ok = true;
    return result;
}

PlanTexts translatePlan(std::string_view digitmap, std::size_t budget) {
    // Each call uses a new builder, so nothing carries over from one digit map to the next.
    return PlanBuilder(budget).run(digitmap);
}

}  // namespace callmgr::dialplan
