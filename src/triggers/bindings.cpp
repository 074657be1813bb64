/*
 * Turns the text of a bindings file into a list of bindings and a list of errors, and turns
 * bindings back into text for messages. parse cuts the text into lines, split cuts a line into
 * words, and read_line takes these in order through one reader, whose position the read_ functions
 * share. Those functions fill in a single binding, which read_line then copies once per scene of a
 * range. Failure travels as text: an empty string means the step succeeded, and a line's first
 * failure ends its reading while parse goes on to the next line.
 */
#include "bindings.hpp"

#include "../scene.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace triggers {

namespace {

// The order of the table built from this matters: key_code takes the first entry with a name,
// key_name the last entry with a code.
struct named_code {
    std::string_view name;
    int code;
};

// The kernel's own names of keys and buttons, from linux/input-event-codes.h.
constexpr named_code key_codes[] = {
#include "triggers-keys.inc"
};

// number refuses texts of more than six digits, so a limit above 999999 could not be reached.
constexpr int max_debounce_ms = 10000;

// A line's words: blank-separated, or a double-quoted text, which may hold
// blanks (a \" or \\ in it stands for the character); a # outside quotes
// starts a comment.
struct words {
    std::vector<std::string> list;
    // Runs parallel to list, one entry per word, since reader looks up both with the same index.
    // Whatever adds a word must add to both.
    std::vector<bool> quoted;
    std::string error;
};

// A quote or a # ends a bare word even with no blank before it, so a"b" gives the two words a and
// b. An = is an ordinary character and needs blanks around it: 1=key stays one word, which
// read_line then refuses as a scene number.
words split(std::string_view line)
{
    words w;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // parse cuts at the line feed alone, so a carriage return before it is still here and has
        // to count as a blank.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string text;
            ++i;
            while (i < line.size() && line[i] != '"') {
                // The character after a backslash is taken as it stands, so an escaped quote does
                // not end the text. A backslash that is the line's last character is kept as text,
                // and the quote is then reported as not closed.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                }
                text += line[i++];
            }
            // The loop above stops either on the closing quote or at the end of the line, so being
            // at the end means that no closing quote came.
            if (i == line.size()) {
                w.error = "a quote is not closed";
                return w;
            }
            ++i;
            // An empty pair of quotes still makes a word, an empty one marked as quoted.
            w.list.push_back(std::move(text));
            w.quoted.push_back(true);
        } else {
            const std::size_t start = i;
            // The character at start is none of those that stop this loop, so it moves at least
            // one step and the outer loop cannot hang.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '"' && line[i] != '#') {
                ++i;
            }
            w.list.emplace_back(line.substr(start, i - start));
            w.quoted.push_back(false);
        }
    }
    return w;
}

// A whole number of decimal digits from LOW to HIGH.
std::optional<int> number(std::string_view text, int low, int high)
{
    // Six digits make at most 999999, so the sum below cannot overflow an int. Signs and blanks
    // are refused, and leading zeros count towards the six.
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = std::accumulate(text.begin(), text.end(), 0,
                                      [](int v, char c) { return v * 10 + (c - '0'); });
    return value < low || value > high ? std::nullopt : std::optional<int>(value);
}

// "N" or "N-M", each from LOW to HIGH, M not below N.
std::optional<std::pair<int, int>> range(std::string_view text, int low, int high)
{
    // "5" gives {5, 5} and "1-4" gives {1, 4}. Only the first dash splits: "1-2-3" leaves "2-3" as
    // the second half, which number refuses, as it does the empty first half of "-5".
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        const auto n = number(text, low, high);
        return n ? std::optional<std::pair<int, int>>({*n, *n}) : std::nullopt;
    }
    const auto first = number(text.substr(0, dash), low, high);
    const auto last = number(text.substr(dash + 1), low, high);
    if (!first || !last || *last < *first) {
        return std::nullopt;
    }
    return std::pair<int, int>(*first, *last);
}

// Four hexadecimal digits.
std::optional<std::uint16_t> hex16(std::string_view text)
{
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        })) {
        return std::nullopt;
    }
    // The check above leaves exactly four hexadecimal digits, at most ffff, so the cast loses
    // nothing. The copy into a string supplies the terminating null that strtoul needs and a
    // string_view does not promise.
    return static_cast<std::uint16_t>(std::strtoul(std::string(text).c_str(), nullptr, 16));
}

// The words of a binding, read from the first on; each read says why where
// it cannot read what stands there.
class reader {
  public:
    explicit reader(const words &w) : w_(w)
    {
    }

    [[nodiscard]] bool done() const
    {
        return at_ >= w_.list.size();
    }
    [[nodiscard]] bool quoted() const
    {
        // Speaks of the word that next would return, so it has to be asked before next moves past
        // it.
        return !done() && w_.quoted[at_];
    }
    // The next word, or "" at the end.
    std::string next()
    {
        // The position stays put at the end, so reading on is harmless. A missing word and an
        // empty quoted one both come back as "", which the callers refuse where they need a word.
        return done() ? std::string() : w_.list[at_++];
    }
    [[nodiscard]] std::string peek() const
    {
        return done() ? std::string() : w_.list[at_];
    }

  private:
    // A reference, not a copy: the words must outlive the reader.
    const words &w_;
    std::size_t at_ = 0;
};

// Either the bindings of one line or the reason it has none; parse looks at the bindings only
// where error is empty.
struct line_result {
    std::vector<binding> bindings;
    std::string error;
};

line_result fail(std::string why)
{
    line_result r;
    r.error = std::move(why);
    return r;
}

// The control after "=": a key by name, or a MIDI message and its number
// or numbers, which it leaves in CODES. "" once read, else why not.
std::string read_control(reader &r, binding &b, std::pair<int, int> &codes)
{
    const std::string source = r.next();
    if (source == "key") {
        const std::string name = r.next();
        const auto code = key_code(name);
        if (!code) {
            return "'" + name +
                   "' is no key the kernel names, such as KEY_B, KEY_PAGEDOWN or BTN_0";
        }
        // A key is a range of one code, so the length check in read_line refuses a range of scenes
        // bound to a key.
        codes = {*code, *code};
        b.kind = control::key;
        return "";
    }
    if (source != "midi") {
        return "'" + source + "' where key or midi is bound";
    }
    const std::string what = r.next();
    if (what == "note") {
        b.kind = control::note;
    } else if (what == "cc") {
        b.kind = control::cc;
    } else if (what == "program") {
        b.kind = control::program;
    } else {
        return "'" + what + "' where midi is followed by note, cc or program";
    }
    const std::string numbers = r.next();
    // A MIDI data byte carries seven bits, hence 0 to 127. "60-63" leaves {60, 63} in codes, and a
    // single number leaves it twice.
    const auto n = range(numbers, 0, 127);
    if (!n) {
        return "'" + numbers + "' is not a " + what + " number of 0 to 127, or a range of them";
    }
    codes = *n;
    return "";
}

// The input device after "on": any, or vendor:product, at a physical path
// or named.
std::string read_device(reader &r, device_match &device)
{
    const bool quoted = r.quoted();
    const std::string where = r.next();
    if (where.empty()) {
        return "no device after 'on'";
    }
    // The device keeps its default, which matches any. Words that follow are left to read_options,
    // so "any at" something is refused there.
    if (where == "any" && !quoted) {
        return "";
    }
    // "0c45:7403" splits into vendor 0x0c45 and product 0x7403. A second colon would stay in the
    // product half, which hex16 refuses for its length.
    const std::size_t colon = where.find(':');
    const auto vendor = colon == std::string::npos ? std::nullopt : hex16(where.substr(0, colon));
    const auto product = colon == std::string::npos ? std::nullopt : hex16(where.substr(colon + 1));
    if (quoted || !vendor || !product) {
        return "'" + where +
               "' is not a device: any, or vendor:product in hexadecimal, such as 0c45:7403";
    }
    device.any = false;
    device.vendor = *vendor;
    device.product = *product;
    // Peeking leaves another word, such as debounce, in place for read_options. A line takes
    // either "at" or "named": the one that follows the other is refused as an option.
    if (r.peek() == "at" && !r.quoted()) {
        r.next();
        device.phys = r.next();
        return device.phys.empty() ? "no physical path after 'at'" : "";
    }
    if (r.peek() == "named" && !r.quoted()) {
        r.next();
        // Also true where the line ends after "named", so a missing name gets the same message as
        // a bare one.
        if (!r.quoted()) {
            return "'named' is followed by the device's name in double quotes";
        }
        device.name = r.next();
    }
    return "";
}

// The MIDI port after "on": any, a client's name, or "CLIENT:PORT".
std::string read_port(reader &r, port_match &port)
{
    const bool quoted = r.quoted();
    const std::string where = r.next();
    if (where.empty()) {
        return "no port after 'on'";
    }
    if (where == "any" && !quoted) {
        return "";
    }
    port.any = false;
    // Only a quoted text is split, and at its last colon, so a client's name may hold colons
    // itself: "A:B:1" is client A:B, port 1. Without a split, colon is npos and the substr below
    // takes the whole word.
    const std::size_t colon = quoted ? where.rfind(':') : std::string::npos;
    port.client = where.substr(0, colon);
    if (colon != std::string::npos) {
        port.port = where.substr(colon + 1);
    }
    return port.client.empty() ? "'" + where + "' names no client" : "";
}

// What may end a line: a MIDI binding's channel, anyone's debounce.
std::string read_options(reader &r, binding &b)
{
    // Options come as pairs of a word and a value, in either order. A value missing at the end of
    // the line arrives as "", which number refuses.
    while (!r.done()) {
        const std::string option = r.next();
        const std::string value = r.next();
        if (option == "channel" && b.kind != control::key) {
            const auto channel = number(value, 1, 16);
            // A channel of 0 means that none was read yet, and number lets no 0 through here, so a
            // second channel on the line is refused.
            if (!channel || b.channel != 0) {
                return "'" + value + "' is not a channel of 1 to 16";
            }
            b.channel = *channel;
        } else if (option == "debounce") {
            const auto ms = number(value, 0, max_debounce_ms);
            if (!ms) {
                return "'" + value + "' is not a debounce in milliseconds, 0 to " +
                       std::to_string(max_debounce_ms);
            }
            b.debounce_ms = *ms;
        } else {
            return "'" + option + "' where the line ends, or " +
                   (b.kind == control::key ? "debounce MS" : "channel N or debounce MS") +
                   " follows";
        }
    }
    return "";
}

line_result read_line(const words &w, int line)
{
    reader r(w);
    const std::string verb = r.next();
    if (verb != "scene" && verb != "scenes") {
        return fail("'" + verb + "' where a line starts with scene N or scenes N-M");
    }
    const std::string scene_text = r.next();
    const auto scenes = range(scene_text, 1, korvu::SCENE_COUNT);
    // "scene" needs a single number and "scenes" a real range: "scenes 3" and "scene 1-4" both
    // fail here. range gives the same pair for "3-3" as for "3", so "scene 3-3" passes.
    if (!scenes || (verb == "scene") != (scenes->first == scenes->second)) {
        return fail("'" + scene_text + "' is not " +
                    (verb == "scene"
                         ? "a scene"
                         : "a range of scenes, such as 1-" + std::to_string(korvu::SCENE_COUNT)) +
                    " of 1 to " + std::to_string(korvu::SCENE_COUNT));
    }
    if (r.next() != "=") {
        return fail("no '=' after " + verb + " " + scene_text);
    }
    binding b;
    b.line = line;
    std::pair<int, int> codes;
    std::string why = read_control(r, b, codes);
    // Compares last minus first on both sides: scenes 1-4 and notes 60-63 both give 3 and pair up.
    // From here on a step reads words only while why is empty, because after a failure the
    // reader's position means nothing.
    if (why.empty() && codes.second - codes.first != scenes->second - scenes->first) {
        why = scenes->first == scenes->second || codes.first == codes.second
                  ? "a range of scenes needs a range of MIDI numbers as long, and one scene one "
                    "number"
                  : "the ranges are not as long: " +
                        std::to_string(scenes->second - scenes->first + 1) + " scenes, " +
                        std::to_string(codes.second - codes.first + 1) + " numbers";
    }
    if (why.empty() && r.next() != "on") {
        why = std::string("no 'on' before the ") + (b.kind == control::key ? "device" : "port");
    }
    if (why.empty()) {
        // read_control has set the kind by now, and it decides what the words after "on" mean.
        why = b.kind == control::key ? read_device(r, b.device) : read_port(r, b.port);
    }
    if (why.empty()) {
        why = read_options(r, b);
    }
    if (!why.empty()) {
        return fail(why);
    }
    line_result result;
    // Both ends are included: scenes 1-4 on notes 60-63 give four bindings, from scene 1 on note
    // 60 to scene 4 on note 63. The device or port, the options and the line number are the same
    // in all four.
    for (int i = 0; i <= codes.second - codes.first; ++i) {
        binding each = b;
        each.scene = scenes->first + i;
        each.code = codes.first + i;
        result.bindings.push_back(each);
    }
    return result;
}

// Whether two bindings take the same control from the same devices, as
// far as the file can tell.
bool same_control(const binding &a, const binding &b)
{
    if (a.kind != b.kind || a.code != b.code) {
        return false;
    }
    if (a.kind == control::key) {
        // Compares what the lines say, not what is plugged in: KEY_B on any and KEY_B on 0c45:7403
        // count as different controls, so they may select different scenes.
        return a.device.any == b.device.any && a.device.vendor == b.device.vendor &&
               a.device.product == b.device.product && a.device.phys == b.device.phys &&
               a.device.name == b.device.name;
    }
    return a.port.any == b.port.any && a.port.client == b.port.client &&
           a.port.port == b.port.port &&
           (a.channel == b.channel || a.channel == 0 || b.channel == 0);
}

} // namespace

// Errors do not stop the reading: bindings of good lines are returned beside the errors of bad
// ones. The file name serves only to begin the messages.
configuration parse(std::string_view text, const std::string &file)
{
    configuration c;
    int line = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view one = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before any line is skipped, so that blank and comment lines keep the numbers in
        // step with the file, from 1.
        ++line;
        const words w = split(one);
        const std::string where = file + ":" + std::to_string(line) + ": ";
        // Has to come before the test for an empty list: a line that opens with an unclosed quote
        // has an error but no words.
        if (!w.error.empty()) {
            c.errors.push_back(where + w.error);
            continue;
        }
        if (w.list.empty()) {
            continue;
        }
        const line_result r = read_line(w, line);
        if (!r.error.empty()) {
            c.errors.push_back(where + r.error);
            continue;
        }
        for (const binding &b : r.bindings) {
            const auto earlier = std::find_if(c.bindings.begin(), c.bindings.end(),
                                              [&](const binding &o) { return same_control(o, b); });
            if (earlier != c.bindings.end() && earlier->scene != b.scene) {
                c.errors.push_back(where + describe(b) + " is bound to scene " +
                                   std::to_string(earlier->scene) + " already, on line " +
                                   std::to_string(earlier->line));
                // One conflict is reported per line. Bindings of this line that were added before
                // it stay, and the rest of its range is not looked at.
                break;
            }
            if (earlier == c.bindings.end()) {
                c.bindings.push_back(b);
            }
        }
    }
    return c;
}

std::optional<int> key_code(std::string_view name)
{
    // The name must match exactly, capitals included.
    const auto *found = std::find_if(std::begin(key_codes), std::end(key_codes),
                                     [&](const named_code &k) { return k.name == name; });
    return found == std::end(key_codes) ? std::nullopt : std::optional<int>(found->code);
}

std::string key_name(int code)
{
    // Where two names share a code, the first marks where a group of
    // buttons begins (BTN_MISC, BTN_GAMEPAD): the later one names the key.
    std::string_view name;
    // Runs to the end of the table without stopping at a match, since the last one has to win.
    for (const named_code &k : key_codes) {
        if (k.code == code) {
            name = k.name;
        }
    }
    return name.empty() ? "key " + std::to_string(code) : std::string(name);
}

std::string describe(const binding &b)
{
    std::string what;
    // A kind added to control needs a case here, or what stays empty and the text starts without
    // its control.
    switch (b.kind) {
    case control::key:
        what = key_name(b.code);
        break;
    case control::note:
        what = "midi note " + std::to_string(b.code);
        break;
    case control::cc:
        what = "midi cc " + std::to_string(b.code);
        break;
    case control::program:
        what = "midi program " + std::to_string(b.code);
        break;
    }
    if (b.kind == control::key) {
        if (b.device.any) {
            return what + " on any";
        }
        // Four digits, a colon, four digits and the terminating null: 10 characters, enough for
        // any two 16-bit ids.
        std::array<char, 10> id{};
        std::snprintf(id.data(), id.size(), "%04x:%04x", b.device.vendor, b.device.product);
        what += " on " + std::string(id.data());
        // read_device fills in the path or the name, not both, so testing the path first hides
        // nothing.
        if (!b.device.phys.empty()) {
            what += " at " + b.device.phys;
        } else if (!b.device.name.empty()) {
            what += " named \"" + b.device.name + "\"";
        }
        return what;
    }
    what += b.port.any
                ? " on any"
                : " on \"" + b.port.client + (b.port.port.empty() ? "" : ":" + b.port.port) + "\"";
    // 0 stands for any channel and is left unsaid, as it is in the file.
    if (b.channel != 0) {
        what += " channel " + std::to_string(b.channel);
    }
    return what;
}

} // namespace triggers
