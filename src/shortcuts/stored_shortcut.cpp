#include "shortcuts/stored_shortcut.h"

#include <cstdint>
#include <limits>

namespace corvane {
namespace {

// A strict reader of one JSON document that keeps only the top-level object's integer
// members it is asked for; everything else is checked for well-formedness and skipped.
class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : text_(text)
    {
    }

    struct Members {
        std::optional<std::int64_t> keyCode;
        std::optional<std::int64_t> modifiers;
    };

    std::optional<Members> readTopLevelObject()
    {
        Members members;
        skipSpace();
        if (!consume('{')) {
            return std::nullopt;
        }
        skipSpace();
        if (!consume('}')) {
            do {
                skipSpace();
                std::string key;
                if (!readString(&key)) {
                    return std::nullopt;
                }
                skipSpace();
                if (!consume(':')) {
                    return std::nullopt;
                }
                skipSpace();
                std::optional<std::int64_t> integer;
                if (!readValue(0, &integer)) {
                    return std::nullopt;
                }
                // A repeated member counts as its last occurrence, as in common JSON readers.
                if (key == "carbonKeyCode") {
                    members.keyCode = integer;
                } else if (key == "carbonModifiers") {
                    members.modifiers = integer;
                }
                skipSpace();
            } while (consume(','));
            if (!consume('}')) {
                return std::nullopt;
            }
        }
        skipSpace();
        if (pos_ != text_.size()) {
            return std::nullopt;
        }
        return members;
    }

private:
    static constexpr int maxDepth = 64;

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool consume(char c)
    {
        if (peek() == c && !atEnd()) {
            ++pos_;
            return true;
        }
        return false;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++pos_;
        }
    }
    bool consumeWord(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    // integer is set only for a number written as an integer that fits in 64 bits.
    bool readValue(int depth, std::optional<std::int64_t>* integer)
    {
        if (depth > maxDepth) {
            return false;
        }
        switch (peek()) {
        case '{': return readContainer(depth, '}', true);
        case '[': return readContainer(depth, ']', false);
        case '"': return readString(nullptr);
        case 't': return consumeWord("true");
        case 'f': return consumeWord("false");
        case 'n': return consumeWord("null");
        default: return readNumber(integer);
        }
    }

    bool readContainer(int depth, char close, bool object)
    {
        ++pos_;
        skipSpace();
        if (consume(close)) {
            return true;
        }
        do {
            skipSpace();
            if (object) {
                if (!readString(nullptr)) {
                    return false;
                }
                skipSpace();
                if (!consume(':')) {
                    return false;
                }
                skipSpace();
            }
            std::optional<std::int64_t> ignored;
            if (!readValue(depth + 1, &ignored)) {
                return false;
            }
            skipSpace();
        } while (consume(','));
        return consume(close);
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // Member names are only compared with ASCII names, so an escaped non-ASCII character is
    // kept as a byte that no such name holds.
    bool readString(std::string* out)
    {
        if (!consume('"')) {
            return false;
        }
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                if (out) {
                    out->push_back(c);
                }
                continue;
            }
            if (atEnd()) {
                return false;
            }
            const char escape = text_[pos_++];
            char decoded = '\0';
            switch (escape) {
            case '"': decoded = '"'; break;
            case '\\': decoded = '\\'; break;
            case '/': decoded = '/'; break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'u': {
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = atEnd() ? -1 : hexValue(text_[pos_++]);
                    if (digit < 0) {
                        return false;
                    }
                    code = code * 16 + digit;
                }
                decoded = code < 0x80 ? static_cast<char>(code) : '\x80';
                break;
            }
            default: return false;
            }
            if (out) {
                out->push_back(decoded);
            }
        }
        return false;
    }

    bool readDigits()
    {
        const std::size_t start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            ++pos_;
        }
        return pos_ > start;
    }

    bool readNumber(std::optional<std::int64_t>* integer)
    {
        const std::size_t start = pos_;
        const bool negative = consume('-');
        const std::size_t digitsStart = pos_;
        if (peek() == '0') {
            ++pos_;
        } else if (!readDigits()) {
            return false;
        }
        const std::size_t digitsEnd = pos_;
        bool isInteger = true;
        if (consume('.')) {
            isInteger = false;
            if (!readDigits()) {
                return false;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            isInteger = false;
            if (!consume('+')) {
                consume('-');
            }
            if (!readDigits()) {
                return false;
            }
        }
        if (!isInteger) {
            return pos_ > start;
        }
        // Accumulate towards the negative side, which holds the one extra value.
        std::int64_t value = 0;
        for (std::size_t i = digitsStart; i < digitsEnd; ++i) {
            const int digit = text_[i] - '0';
            if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
                return true; // well-formed, but too large to be one of ours
            }
            value = value * 10 - digit;
        }
        if (!negative) {
            if (value == std::numeric_limits<std::int64_t>::min()) {
                return true;
            }
            value = -value;
        }
        *integer = value;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::string storedShortcutKey(std::string_view name)
{
    return "shortcut." + std::string(name);
}

std::string encodeStoredShortcut(const KeyCombination& combination)
{
    return "{\"carbonKeyCode\":" + std::to_string(combination.carbonKeyCode)
        + ",\"carbonModifiers\":" + std::to_string(combination.carbonModifiers) + "}";
}

std::optional<KeyCombination> decodeStoredShortcut(std::string_view text)
{
    const auto members = JsonReader(text).readTopLevelObject();
    if (!members || !members->keyCode || !members->modifiers) {
        return std::nullopt;
    }
    const std::int64_t keyCode = *members->keyCode;
    const std::int64_t modifiers = *members->modifiers;
    if (keyCode < 0 || keyCode > 0xFFFF || modifiers < 0 || modifiers > 0xFFFFFFFFLL) {
        return std::nullopt;
    }
    return KeyCombination { keyCode, modifiers & carbon_modifiers::all };
}

} // namespace corvane
