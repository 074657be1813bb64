// The command line as a user meets it: what the tool reads, what it says,
// its exit status, and the datagram that reaches port 4444.

#include "harness.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <memory>
#include <type_traits>

namespace {

using harness::hex;
using harness::port_test;
using harness::range_line;
using harness::run;
using harness::run_tool;
using harness::usage_line;

// What an argument reads as; it is sent when that lies between 1 and the
// highest scene, and refused with the range line otherwise.
struct reading {
    std::string arg;
    long long value;
};

// The reading of a numeral beyond 32 bits: outside every range.
constexpr long long beyond = LLONG_MAX;
const int top = harness::scene_count;
const std::string top_text = std::to_string(top);

std::ostream &operator<<(std::ostream &os, const reading &r)
{
    return os << '"' << hex(r.arg) << "\" -> " << r.value;
}

// A test name made of the argument's letters and digits, numbered to stay unique.
std::string reading_name(const ::testing::TestParamInfo<reading> &info)
{
    std::string name = "c" + std::to_string(info.index) + "_";
    for (const char c : info.param.arg)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class reads : public port_test, public ::testing::WithParamInterface<reading> {};

TEST_P(reads, argument)
{
    const auto &c = GetParam();
    const auto r = run_tool({c.arg});
    EXPECT_EQ(r.out, "");
    if (c.value >= 1 && c.value <= top) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expect_sent(static_cast<int>(c.value));
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, range_line);
        expect_nothing_sent();
    }
}

// Leading white space, one sign, digits up to the first non-digit; the rest
// is ignored and no digits at all read as 0.
INSTANTIATE_TEST_SUITE_P(
    sent, reads,
    ::testing::Values(reading{"1", 1}, reading{top_text, top}, reading{"7", 7}, reading{"7xyz", 7},
                      reading{"1e3", 1}, reading{"12.9", 12}, reading{"3 4", 3},
                      reading{"  12", 12}, reading{"\t\n\v\f\r 12", 12}, reading{"+5", 5},
                      reading{"05", 5}, reading{"+0" + top_text, top},
                      reading{"000000000000000000000000000000000000000019", 19}),
    reading_name);

INSTANTIATE_TEST_SUITE_P(
    refused, reads,
    ::testing::Values(reading{"0", 0}, reading{"-0", 0}, reading{std::to_string(top + 1), top + 1},
                      reading{"-1", -1}, reading{"-" + top_text, -top}, reading{"abc", 0},
                      reading{"", 0}, reading{" ", 0}, reading{"0x10", 0}, reading{"--help", 0},
                      reading{"-h", 0}, reading{"+-5", 0}, reading{"- 5", 0}, reading{"++5", 0},
                      reading{"x7", 0}, reading{"\xd9\xa3", 0}, reading{"100", 100}),
    reading_name);

// Values beyond 32 bits must not wrap into range: 4294967297 is 2^32 + 1,
// which a truncating read takes for 1, and 2^32 plus the highest scene for
// that scene.
INSTANTIATE_TEST_SUITE_P(
    beyond_32_bits, reads,
    ::testing::Values(
        reading{"2147483647", beyond}, reading{"2147483648", beyond},
        reading{"-2147483648", beyond}, reading{"-2147483649", beyond},
        reading{"4294967297", beyond}, reading{std::to_string(4294967296LL + top), beyond},
        reading{"-4294967295", beyond}, reading{"21474836481", beyond},
        reading{"9223372036854775807", beyond}, reading{"9223372036854775808", beyond},
        reading{"18446744073709551617", beyond}, reading{"-18446744073709551615", beyond},
        reading{"340282366920938463463374607431768211457", beyond}),
    reading_name);

// The argument count comes first: nothing else is looked at.
struct usage_case {
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const usage_case &c, std::ostream *os)
{
    *os << c.name;
}

class usage : public port_test, public ::testing::WithParamInterface<usage_case> {};

TEST_P(usage, line)
{
    const auto r = run_tool(GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage_line(harness::tool()));
    expect_nothing_sent();
}

INSTANTIATE_TEST_SUITE_P(count, usage,
                         ::testing::Values(usage_case{"none", {}}, usage_case{"two", {"3", "4"}},
                                           usage_case{"two_empty", {"", ""}},
                                           usage_case{"three", {"1", "2", "3"}},
                                           usage_case{"help_and_scene", {"--help", "5"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The name the usage line shows.
class usage_name : public port_test {};

// argv[0] is shown exactly as the tool was invoked.
TEST_F(usage_name, as_invoked)
{
    namespace fs = std::filesystem;
    const fs::path bin = harness::tool();
    const harness::scratch tmp;
    ASSERT_EQ(tmp.error(), "");
    const fs::path dir = tmp.path() / "show tools";
    fs::create_directory(dir);
    const fs::path spaced = dir / "korvu scene";
    fs::create_symlink(bin, spaced);

    const struct {
        std::string argv0;
        std::string cwd;
    } cases[] = {
        {"./" + bin.filename().string(), bin.parent_path().string()},
        {bin.string(), ""},
        {spaced.string(), ""},
        {"korvu scene", dir.string()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv0);
        harness::options opt;
        opt.cwd = c.cwd;
        if (c.argv0.find('/') == std::string::npos)
            opt.program = spaced.string();
        const auto r = run({c.argv0}, opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage_line(c.argv0));
    }
    expect_nothing_sent();
}

// With no argument vector at all there is no name to show: the tool's own
// stands in. Linux runs a program with none (from 5.18 on, with a lone
// empty name in its place); other systems may refuse to.
TEST_F(usage_name, without_argv)
{
    std::vector<std::vector<std::string>> argvs{{""}};
#ifdef __linux__
    argvs.emplace_back();
#endif
    for (const auto &argv : argvs) {
        SCOPED_TRACE(argv.size());
        const auto r = run(argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage_line("korvu-scene"));
    }
    expect_nothing_sent();
}

// Nobody listening is not something UDP can tell: the run stays silent.
TEST(unheard, nothing_listening)
{
    const auto r = run_tool({"4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// What liblo's server decoded.
struct decoded {
    int scene = 0;
    int messages = 0;
};

int on_scene(const char *, const char *, lo_arg **argv, int, lo_message, void *data)
{
    auto *seen = static_cast<decoded *>(data);
    seen->scene = argv[0]->i;
    ++seen->messages;
    return 0;
}

// What stops liblo's server, said where the test's output shows it.
void on_error(int num, const char *msg, const char *where)
{
    std::fprintf(stderr, "liblo server error %d: %s (%s)\n", num, msg ? msg : "",
                 where ? where : "");
}

// An OSC server of liblo's own decodes the message as korvu would.
TEST(osc_server, decodes_scene)
{
    const std::unique_ptr<std::remove_pointer_t<lo_server>, decltype(&lo_server_free)> server(
        lo_server_new("4444", on_error), lo_server_free);
    ASSERT_TRUE(server) << "cannot serve OSC on UDP port 4444: another program holds it; stop it "
                           "and run again";
    decoded seen;
    lo_server_add_method(server.get(), "/korvu/scene", "i", on_scene, &seen);
    const auto r = run_tool({std::to_string(top)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_GT(lo_server_recv_noblock(server.get(), harness::arrive_ms), 0);
    EXPECT_EQ(seen.scene, top);
    EXPECT_EQ(lo_server_recv_noblock(server.get(), harness::quiet_ms), 0);
    EXPECT_EQ(seen.messages, 1);
}

} // namespace
