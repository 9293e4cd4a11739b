// The loading scans the file as one stream of items, so what it makes of a
// slip depends on where the slip stands among the items, not on the lines.
// The words here are the items the scan formats see: runs of characters
// between white space ("%s", "%i" and "%f" all skip white space first). A
// word is a number when strtof (for "%f") or strtoll with base 0 (for "%i")
// takes all of it; a scan stops at the first character that cannot belong
// to a number, so a word of which they take only a part stops the scan too.
#include "scene/scene_lint.h"

#include "scene/path.h"
#include "scene/scene_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

struct Word {
    std::string text;
    int line;
};

// How much of the word "%f" takes: all of it, a part, or nothing.
enum class Taken { all, part, none };

struct Head {
    long long count;
    long long spacing;
};

} // namespace

static constexpr std::size_t head_words = 4; // two names, the key count, the spacing
static constexpr long long key_words = path_key_values;

static std::vector<Word> split_words(const std::string& text) {
    std::vector<Word> words;
    int line = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (std::isspace(c) != 0) {
            line += c == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) == 0) {
            ++at;
        }
        words.push_back({text.substr(start, at - start), line});
    }
    return words;
}

static Taken float_taken(const std::string& word) {
    char* end = nullptr;
    std::strtof(word.c_str(), &end);
    if (end == word.c_str() + word.size()) {
        return Taken::all;
    }
    return end == word.c_str() ? Taken::none : Taken::part;
}

static std::string numbers(long long count) {
    return count == 1 ? "one number" : std::to_string(count) + " numbers";
}

// "25", "12.5", "0.25": milliseconds as seconds, no trailing zeros.
static std::string seconds_text(long long ms) {
    std::string text = std::to_string(ms / 1000);
    long long rest = ms % 1000;
    if (rest != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03lld", rest);
        std::string digits = fraction;
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += digits;
    }
    return text;
}

// The key count and the spacing as "%i" reads them; false (with a finding
// when the word is not what it looks like) when the keys cannot be lined up
// after them.
static bool read_head(const std::vector<Word>& words, Head& head, std::vector<SceneLint>& lints) {
    const char* const names[2] = {"key count", "key spacing"};
    long long values[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        const Word& word = words[2 + i];
        const char* text = word.text.c_str();
        char* end = nullptr;
        errno = 0;
        values[i] = std::strtoll(text, &end, 0);
        const char* digits = text + (text[0] == '-' || text[0] == '+' ? 1 : 0);
        const bool octal = digits[0] == '0' && std::isdigit(static_cast<unsigned char>(digits[1]));
        if (errno == ERANGE) {
            return false; // beyond any count or spacing: the loading refuses it
        }
        if (end != text + word.text.size()) {
            lints.push_back({word.line, "line " + std::to_string(word.line) + ": the " + names[i] +
                                            " \"" + word.text + "\" is not a whole number" +
                                            (octal ? " (a leading 0 means octal)" : "")});
            return false;
        }
        if (octal) {
            lints.push_back({word.line, "line " + std::to_string(word.line) + ": the " + names[i] +
                                            " \"" + word.text + "\" begins with 0, so it is read " +
                                            "as octal: " + std::to_string(values[i])});
        }
    }
    head = {values[0], values[1]};
    return head.count > 0 && head.count <= scene_max_keys;
}

// "key 26 and every later key keep the values last read (the camera stops
// at 25 s)": key `key` is the first with a value not read; `moved` says
// whether it got any value of its own before the scan stopped.
static std::string frozen_keys(const Head& head, long long key, bool moved) {
    std::string text =
        "key " + std::to_string(key) + " and every later key keep the values last read";
    const long long still = moved ? key : key - 1;
    if (head.spacing > 0 && still < head.count - 1) {
        text += " (the camera stops at " + seconds_text(still * head.spacing) + " s)";
    }
    return text;
}

// The first word of the key list that stops the scan, or the end of the
// file inside it: the index of the word where the keys stop being read;
// the end of the key list when they are read whole.
static std::size_t check_key_words(const std::vector<Word>& words, const Head& head,
                                   std::vector<SceneLint>& lints) {
    const long long wanted = head.count * key_words;
    for (long long i = 0; i < wanted; ++i) {
        const long long key = i / key_words;
        const std::size_t at = head_words + static_cast<std::size_t>(i);
        if (at >= words.size()) {
            const std::string effect = key == 0
                                           ? "the first key is incomplete, so the demo refuses "
                                             "the file"
                                           : frozen_keys(head, key, i % key_words != 0);
            const int last_line = words.back().line; // the file's last word
            lints.push_back({last_line, "line " + std::to_string(last_line) + ": the file ends " +
                                            "after " + std::to_string(i) + " of the " +
                                            std::to_string(wanted) + " key numbers: " + effect});
            return at;
        }
        const Taken taken = float_taken(words[at].text);
        if (taken != Taken::all) {
            const bool moved = i % key_words != 0 || taken == Taken::part;
            const std::string effect = key == 0
                                           ? "the first key is incomplete, so the demo refuses "
                                             "the file"
                                           : frozen_keys(head, key, moved);
            lints.push_back({words[at].line, "line " + std::to_string(words[at].line) + ": \"" +
                                                 words[at].text + "\" is not a number: " + effect});
            return at;
        }
    }
    return head_words + static_cast<std::size_t>(wanted);
}

// Keys laid out one to a line, as every writer of the file does: a line of
// the key list holding another count shifts every key after it.
// Only the lines the scan reads past count (up to `end`).
static void check_key_lines(const std::vector<Word>& words, std::size_t end,
                            std::vector<SceneLint>& lints) {
    if (end < head_words + key_words) {
        return;
    }
    const int first_line = words[head_words].line;
    const bool one_key_a_line =
        words[head_words - 1].line < first_line &&
        words[head_words + key_words - 1].line == first_line &&
        (words.size() == head_words + key_words || words[head_words + key_words].line > first_line);
    if (!one_key_a_line) {
        return;
    }
    std::size_t at = head_words;
    while (at < end) {
        const int line = words[at].line;
        std::size_t next = at;
        while (next < words.size() && words[next].line == line) {
            ++next;
        }
        const long long held = static_cast<long long>(next - at);
        if (held != key_words && next < end) {
            const long long shift = held > key_words ? held - key_words : key_words - held;
            lints.push_back({line, "line " + std::to_string(line) + " holds " + numbers(held) +
                                       ", a key has " + std::to_string(key_words) +
                                       ": every later key is shifted by " + numbers(shift)});
        }
        at = next;
    }
}

static void check_after_keys(const std::vector<Word>& words, const Head& head,
                             std::vector<SceneLint>& lints) {
    const std::size_t end = head_words + static_cast<std::size_t>(head.count * key_words);
    if (words.size() <= end) {
        return;
    }
    const Word& first = words[end];
    const std::size_t more = words.size() - end - 1;
    std::string text = "line " + std::to_string(first.line) + ": \"" + first.text + "\"";
    if (more > 0) {
        text += " and the " + (more == 1 ? std::string("word") : std::to_string(more) + " words") +
                " after it come";
    } else {
        text += " comes";
    }
    text += " after the last of the " + std::to_string(head.count) +
            (head.count == 1 ? " key" : " keys") + " the file counts: the demo does not read " +
            (more > 0 ? "them" : "it");
    lints.push_back({first.line, text});
}

std::vector<SceneLint> scene_file_lint(const std::string& text) {
    std::vector<SceneLint> lints;
    const std::vector<Word> words = split_words(text);
    Head head{};
    if (words.size() < head_words || !read_head(words, head, lints)) {
        return lints;
    }
    std::vector<SceneLint> stop;
    const std::size_t read_to = check_key_words(words, head, stop);
    const std::size_t key_end = head_words + static_cast<std::size_t>(head.count * key_words);
    check_key_lines(words, std::min(read_to, words.size()), lints);
    if (read_to < key_end) {
        lints.insert(lints.end(), stop.begin(), stop.end());
    } else {
        check_after_keys(words, head, lints);
    }
    return lints;
}
