// Random arguments against a model of the reading rules written from their
// description: skip white space, take one sign, read decimal digits up to
// the first non-digit, ignore the rest; 1 to the highest scene is sent, anything else is
// refused. Set KORVU_SEED to replay a run, KORVU_RUNS to change its length.

#include "harness.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using harness::hex;

// The scene the rules select, or 0 when they refuse the argument.
int model(const std::string &arg)
{
    size_t i = 0;
    while (i < arg.size() && std::string(" \t\n\v\f\r").find(arg[i]) != std::string::npos)
        ++i;
    bool negative = false;
    if (i < arg.size() && (arg[i] == '+' || arg[i] == '-'))
        negative = arg[i++] == '-';
    while (i < arg.size() && arg[i] == '0')
        ++i;
    std::string digits;
    while (i < arg.size() && arg[i] >= '0' && arg[i] <= '9')
        digits += arg[i++];
    // Zero, or anything negative, or more digits than any scene has.
    if (digits.empty() || negative || digits.size() > std::to_string(harness::scene_count).size())
        return 0;
    const int value = std::stoi(digits);
    return value <= harness::scene_count ? value : 0;
}

// 2 to the power n, plus k (which may be negative), in decimal, for any n:
// no integer type of every machine holds 2^65.
std::string power_of_two_plus(int n, int k)
{
    std::string digits = "1"; // least significant first
    for (int i = 0; i < n; ++i) {
        int carry = 0;
        for (char &d : digits) {
            const int v = (d - '0') * 2 + carry;
            d = static_cast<char>('0' + v % 10);
            carry = v / 10;
        }
        if (carry != 0)
            digits += static_cast<char>('0' + carry);
    }
    // Adds or takes k away one unit at a time: k is small.
    for (int step = k > 0 ? 1 : -1; k != 0; k -= step) {
        size_t i = 0;
        for (; i < digits.size(); ++i) {
            const int v = digits[i] - '0' + step;
            digits[i] = static_cast<char>('0' + (v + 10) % 10);
            if (v >= 0 && v <= 9)
                break;
        }
        if (i == digits.size())
            digits += '1';
        else if (digits.back() == '0' && digits.size() > 1)
            digits.pop_back();
    }
    return std::string(digits.rbegin(), digits.rend());
}

class generator {
  public:
    explicit generator(unsigned long seed) : rng_(seed)
    {
    }

    std::string argument()
    {
        switch (pick(0, 5)) {
        case 0:
            return random_bytes(pick(0, 24));
        case 1:
            return blanks() + signs() + std::to_string(pick(-30, 30)) + tail();
        case 2: // zero-padded, up to tens of thousands of digits
            return blanks() + signs() + std::string(static_cast<size_t>(pick(1, 60000)), '0') +
                   std::to_string(pick(0, 25)) + tail();
        case 3:
            return blanks() + signs() + near_power() + tail();
        case 4:
            return std::string(static_cast<size_t>(pick(0, 3)), '-') + random_digits() + tail();
        default:
            return blanks() + random_digits() + random_bytes(pick(0, 4));
        }
    }

    // Mostly one argument; now and then none or several.
    int count()
    {
        const int n = pick(0, 99);
        return n < 95 ? 1 : n - 95;
    }

  private:
    int pick(int lo, int hi)
    {
        return std::uniform_int_distribution<int>(lo, hi)(rng_);
    }
    std::string random_bytes(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(pick(1, 255));
        return s;
    }
    std::string blanks()
    {
        static const char space[] = " \t\n\v\f\r";
        std::string s;
        for (int n = pick(0, 2) == 0 ? pick(1, 40) : 0; n > 0; --n)
            s += space[pick(0, 5)];
        return s;
    }
    std::string signs()
    {
        static const char *const forms[] = {"", "", "", "+", "-", "+-", "-+", "--", "++"};
        return forms[pick(0, 8)];
    }
    std::string tail()
    {
        static const char *const forms[] = {"",   "",    "",     "xyz", " 5", "e3",
                                            ".9", "0x1", "\xff", "-2",  "\t"};
        return forms[pick(0, 10)];
    }
    std::string random_digits()
    {
        std::string s;
        for (int n = pick(1, 30); n > 0; --n)
            s += static_cast<char>('0' + pick(0, 9));
        return s;
    }
    // Values around 2^31, 2^32 and 2^64, where truncation lands back in range.
    std::string near_power()
    {
        static const int powers[] = {31, 32, 33, 63, 64, 65};
        const int n = powers[pick(0, 5)];
        return power_of_two_plus(n, pick(-25, 25));
    }

    std::mt19937_64 rng_;
};

// Reads $NAME as a whole number, in decimal digits alone, from LOW to HIGH
// into VALUE, which is left alone where NAME is unset. Anything else is
// refused, with the reason: a mistyped setting must not pass as a run of
// no cases.
bool read_setting(const char *name, unsigned long low, unsigned long high, unsigned long &value,
                  std::string &why)
{
    const char *env = std::getenv(name);
    if (env == nullptr)
        return true;
    const std::string text(env);
    errno = 0;
    char *end = nullptr;
    const unsigned long long read = std::strtoull(env, &end, 10);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        errno == ERANGE || read < low || read > high) {
        why = std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not \"" + text + "\"";
        return false;
    }
    value = static_cast<unsigned long>(read);
    return true;
}

class property : public harness::port_test {};

TEST_F(property, random_arguments_read_as_the_rules_say)
{
    unsigned long s = std::random_device{}();
    unsigned long total = 3000;
    std::string why;
    ASSERT_TRUE(read_setting("KORVU_SEED", 0, ULONG_MAX, s, why)) << why;
    ASSERT_TRUE(read_setting("KORVU_RUNS", 1, 1000000, total, why)) << why;
    std::printf("seed %lu: replay with KORVU_SEED=%lu\n", s, s);
    RecordProperty("seed", std::to_string(s));
    generator gen(s);

    // The first run that breaks a rule ends the test; its seed replays it.
    for (unsigned long run = 0; run < total && !HasFailure(); ++run) {
        std::vector<std::string> args;
        for (int n = gen.count(); n > 0; --n)
            args.push_back(gen.argument());
        const int want = args.size() == 1 ? model(args[0]) : 0;
        const auto r = harness::run_tool(args);

        std::string shown = hex(args.empty() ? "" : args[0]);
        if (shown.size() > 120)
            shown.replace(60, shown.size() - 100, "...");
        SCOPED_TRACE("seed " + std::to_string(s) + ", run " + std::to_string(run) + ", " +
                     std::to_string(args.size()) + " argument(s), first \"" + shown + "\"");
        EXPECT_EQ(r.out, "");
        if (args.size() != 1) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, harness::usage_line(harness::tool()));
        } else if (want == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, harness::range_line);
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
        // A datagram that arrives late shows up at the next wait, or the last.
        const auto got = rx.receive(want != 0 ? harness::arrive_ms : 0);
        if (want != 0) {
            ASSERT_TRUE(got) << "no datagram arrived";
            EXPECT_EQ(hex(got.value_or("")), hex(harness::datagram(want)));
        } else {
            EXPECT_FALSE(got) << "unexpected datagram " << hex(got.value_or(""));
        }
    }
    expect_nothing_sent();
}

} // namespace
