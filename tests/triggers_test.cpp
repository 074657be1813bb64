// korvu-scene-triggers' configuration and its presses, as tables: what a
// file's lines bind, what each refusal says, and which events select a
// scene.

#include "../src/triggers/bindings.hpp"
#include "../src/triggers/presses.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using triggers::binding;
using triggers::control;
using triggers::event;

namespace {

// The bindings of TEXT, as their lines say them, scene first.
std::vector<std::string> bound(const std::string &text)
{
    // The name "t.conf" is just a label here: the text comes from the string, and the name turns
    // up as the prefix of each error, as in "t.conf:2: ...".
    const auto c = triggers::parse(text, "t.conf");
    // Errors go in ahead of the bindings, so a line refused by surprise shows its message in the
    // failed comparison instead of merely leaving the list short.
    std::vector<std::string> out = c.errors;
    std::transform(
        c.bindings.begin(), c.bindings.end(), std::back_inserter(out), [](const binding &b) {
            // A debounce of 50 ms is what a line without the word gets, so it is left out of the
            // text; 100 comes back as " debounce 100". A change of that default has to be made
            // here too, or every expected line gains a suffix.
            return std::to_string(b.scene) + " = " + triggers::describe(b) +
                   (b.debounce_ms != 50 ? " debounce " + std::to_string(b.debounce_ms) : "");
        });
    return out;
}

// Compares what was parsed with its description, not with the input, so the expected lines are in
// the normal form: 05F3:00FF returns in lower case, a bare FCB1010 returns in quotes, and the
// single line for scenes 7-8 returns as two bindings.
TEST(TriggersConfiguration, ReadsEachFormOfBinding)
{
    const std::vector<std::string> want = {
        "1 = KEY_B on 0c45:7403",
        "2 = KEY_C on 0c45:7403 at usb-0000:00:14.0-2/input0",
        "3 = KEY_KP3 on any",
        "4 = BTN_0 on 05f3:00ff named \"VEC  USB Footpedal\"",
        "5 = midi note 60 on \"nanoPAD2\" channel 10",
        "6 = midi cc 64 on any debounce 100",
        "7 = midi program 0 on \"FCB1010\"",
        "8 = midi program 1 on \"FCB1010\"",
        "9 = midi note 36 on \"Launchkey:1\"",
    };
    // The input also carries what must bind nothing or do no harm: comment lines, a trailing
    // comment, an empty line, a leading tab, a carriage return before the newline, and a last line
    // with no newline at all. The two spaces inside the quoted pedal name have to survive.
    EXPECT_EQ(
        bound("# the show's pedals\n"
              "scene 1 = key KEY_B on 0c45:7403\n"
              "\n"
              "scene 2 = key KEY_C on 0c45:7403 at usb-0000:00:14.0-2/input0   # the left one\n"
              "scene 3 = key KEY_KP3 on any\n"
              "scene 4 = key BTN_0 on 05F3:00FF named \"VEC  USB Footpedal\"\n"
              "\tscene 5 = midi note 60 on \"nanoPAD2\" channel 10\r\n"
              "scene 6 = midi cc 64 on any debounce 100\n"
              "scenes 7-8 = midi program 0-1 on FCB1010\n"
              "scene 9 = midi note 36 on \"Launchkey:1\""),
        want);
}

// Scenes and program numbers advance together from different starts: scene 1 takes program 0 and
// scene 20 takes program 19.
TEST(TriggersConfiguration, ARangeBindsSceneByScene)
{
    const auto c = triggers::parse("scenes 1-20 = midi program 0-19 on \"FCB1010\"\n", "t.conf");
    ASSERT_TRUE(c.errors.empty());
    // Stops the test on a wrong count, since the loop below indexes all 20 elements.
    ASSERT_EQ(c.bindings.size(), 20U);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(c.bindings[i].scene, i + 1);
        EXPECT_EQ(c.bindings[i].code, i);
    }
}

// One bad line and the message it must give, without the file and line prefix that the test adds.
struct refusal {
    const char *line;
    const char *why;
};

class TriggersRefusal : public ::testing::TestWithParam<refusal> {};

TEST_P(TriggersRefusal, SaysFileLineAndWhy)
{
    // The bad line is put second, after a comment, so the expected "t.conf:2: " also shows that
    // comment lines are counted.
    const auto c = triggers::parse(std::string("# first\n") + GetParam().line + "\n", "t.conf");
    // Exactly one error is wanted, so a bad line must not set off follow-on complaints; stopping
    // here also keeps errors[0] from being read out of an empty list.
    ASSERT_EQ(c.errors.size(), 1U) << GetParam().line;
    EXPECT_EQ(c.errors[0], std::string("t.conf:2: ") + GetParam().why);
    // A refused line binds nothing, not even the part of a range that would have fitted.
    EXPECT_TRUE(c.bindings.empty());
}

// Several rows sit just past a limit: scenes 0 and 21, note 128, channels 0 and 17, debounce
// 10001. In the row for scenes 1-21 both ranges hold 21 numbers, so the scene limit is the
// complaint and not the lengths; 1-20 against 0-18 is 20 scenes to 19 numbers. A word missing at
// the end of the line is quoted as ''.
INSTANTIATE_TEST_SUITE_P(
    Lines, TriggersRefusal,
    ::testing::Values(
        refusal{"scene 0 = key KEY_B on any", "'0' is not a scene of 1 to 20"},
        refusal{"scene 21 = key KEY_B on any", "'21' is not a scene of 1 to 20"},
        refusal{"scene -1 = key KEY_B on any", "'-1' is not a scene of 1 to 20"},
        refusal{"scenes 1-21 = midi program 0-20 on any",
                "'1-21' is not a range of scenes, such as 1-20 of 1 to 20"},
        refusal{"scene 1-2 = midi program 0-1 on any", "'1-2' is not a scene of 1 to 20"},
        refusal{"scenes 1-20 = midi program 0-18 on \"FCB1010\"",
                "the ranges are not as long: 20 scenes, 19 numbers"},
        refusal{
            "scene 1 = midi note 1-2 on any",
            "a range of scenes needs a range of MIDI numbers as long, and one scene one number"},
        refusal{"scene 1 key KEY_B on any", "no '=' after scene 1"},
        refusal{"scene 1 = key KEY_NOPE on any",
                "'KEY_NOPE' is no key the kernel names, such as KEY_B, KEY_PAGEDOWN or BTN_0"},
        refusal{"scene 1 = key b on any",
                "'b' is no key the kernel names, such as KEY_B, KEY_PAGEDOWN or BTN_0"},
        refusal{"scene 1 = key KEY_B on 0c45-7403",
                "'0c45-7403' is not a device: any, or vendor:product in hexadecimal, such as "
                "0c45:7403"},
        refusal{"scene 1 = key KEY_B on 0c45:74031",
                "'0c45:74031' is not a device: any, or vendor:product in hexadecimal, such as "
                "0c45:7403"},
        refusal{"scene 1 = key KEY_B on 0c45:7403 named pedal",
                "'named' is followed by the device's name in double quotes"},
        refusal{"scene 1 = key KEY_B on", "no device after 'on'"},
        refusal{"scene 1 = key KEY_B 0c45:7403", "no 'on' before the device"},
        refusal{"scene 1 = midi note 128 on any",
                "'128' is not a note number of 0 to 127, or a range of them"},
        refusal{"scene 1 = midi pitch 3 on any",
                "'pitch' where midi is followed by note, cc or program"},
        refusal{"scene 1 = midi note 60 on any channel 17", "'17' is not a channel of 1 to 16"},
        refusal{"scene 1 = midi note 60 on any channel 0", "'0' is not a channel of 1 to 16"},
        refusal{"scene 1 = key KEY_B on any channel 1",
                "'channel' where the line ends, or debounce MS follows"},
        refusal{"scene 1 = key KEY_B on any debounce 10001",
                "'10001' is not a debounce in milliseconds, 0 to 10000"},
        refusal{"scene 1 = key KEY_B on any debounce",
                "'' is not a debounce in milliseconds, 0 to 10000"},
        refusal{"scene 1 = midi note 60 on \"nano", "a quote is not closed"},
        refusal{"scene 1 = mouse 1 on any", "'mouse' where key or midi is bound"},
        refusal{"play 1 = key KEY_B on any",
                "'play' where a line starts with scene N or scenes N-M"}));

TEST(TriggersConfiguration, AControlBoundToTwoScenesIsRefused)
{
    const auto c = triggers::parse("scene 1 = key KEY_B on 0c45:7403\n"
                                   "scene 1 = key KEY_B on 0c45:7403\n"
                                   "scene 2 = key KEY_B on 0c45:7403\n"
                                   "scene 3 = key KEY_B on 0c45:7403 at usb-1/input0\n"
                                   "scene 4 = midi note 60 on any channel 2\n"
                                   "scene 5 = midi note 60 on any\n",
                                   "t.conf");
    EXPECT_EQ(c.errors, (std::vector<std::string>{
                            "t.conf:3: KEY_B on 0c45:7403 is bound to scene 1 already, on line 1",
                            "t.conf:6: midi note 60 on any is bound to scene 4 already, on line 5",
                        }));
    EXPECT_EQ(c.bindings.size(), 3U);
}

// One step of a table: an event, and the scene it must select (0: none).
struct step {
    control kind;
    int code;
    // For a key, 1 is a press, 2 an autorepeat and 0 a release; for a note it is the velocity, for
    // a controller its new value. The program steps leave it at 0.
    int value;
    // 1 to 16 in the MIDI steps, 0 for keys.
    int channel;
    // Tells apart devices that share a binding; it is not compared with the device named in the
    // configuration.
    const char *source;
    // Time is given by the table, so debounce is tested to the millisecond without any waiting.
    std::int64_t ms;
    int scene;
};

struct table {
    const char *name;
    const char *config;
    std::vector<step> steps;
};

class TriggersPresses : public ::testing::TestWithParam<table> {};

TEST_P(TriggersPresses, SelectTheirScenes)
{
    const auto c = triggers::parse(GetParam().config, "t.conf");
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // messages.
    ASSERT_EQ(c.errors, std::vector<std::string>());
    // One object lasts for the whole table, because a step's result can depend on earlier ones:
    // the last press taken, or the last value of a controller. Steps therefore cannot be reordered
    // freely, while each table starts afresh.
    triggers::presses p;
    int n = 0;
    for (const step &s : GetParam().steps) {
        ++n;
        const event e{s.kind, s.code, s.value, s.channel, s.source, s.ms};
        // The event has no vendor or product number, and a binding on 0c45:7403 still fires for
        // the source "pedal". Whether a binding fits a device is decided by matches, tested
        // further down.
        const auto got = p.take(e, c.bindings);
        EXPECT_EQ(got ? got->scene : 0, s.scene) << GetParam().name << ", step " << n;
    }
}

// The numeric codes that the names KEY_B and KEY_C in the configurations must resolve to.
constexpr int key_b = 48;
constexpr int key_c = 46;

// Debounce counts from the last press taken, not from the last bounce: after 1000, presses at 1020
// and 1049 are dropped, yet 1050 is taken, exactly 50 ms on. With two pedals, b's press at 70
// counts from its own at 10. A controller fires on crossing from below 64: 63 then 64 fires, 100
// and 127 do not, and 90 fires again after 10. Its level is kept per channel, so 90 on channel 2
// fires at once.
INSTANTIATE_TEST_SUITE_P(
    Tables, TriggersPresses,
    ::testing::Values(
        table{"a key: press, autorepeat, release",
              "scene 1 = key KEY_B on any\nscene 2 = key KEY_C on any\n",
              {{control::key, key_b, 1, 0, "pedal", 0, 1},
               {control::key, key_b, 2, 0, "pedal", 300, 0},
               {control::key, key_b, 2, 0, "pedal", 330, 0},
               {control::key, key_b, 0, 0, "pedal", 400, 0},
               {control::key, key_c, 1, 0, "pedal", 500, 2},
               {control::key, key_c, 0, 0, "pedal", 600, 0},
               {control::key, 30, 1, 0, "pedal", 700, 0}}},
        table{"a note: velocity, note off, velocity 0, channel",
              "scene 5 = midi note 60 on any channel 10\nscene 6 = midi note 61 on any\n",
              {{control::note, 60, 100, 10, "pad", 0, 5},
               {control::note, 60, 0, 10, "pad", 100, 0},
               {control::note, 60, 1, 10, "pad", 200, 5},
               {control::note, 60, 127, 9, "pad", 300, 0},
               {control::note, 61, 64, 3, "pad", 400, 6},
               {control::note, 61, 0, 3, "pad", 500, 0}}},
        table{"a controller: the rise through 64 alone",
              "scene 6 = midi cc 64 on any\n",
              {{control::cc, 64, 127, 1, "fcb", 0, 6},
               {control::cc, 64, 0, 1, "fcb", 100, 0},
               {control::cc, 64, 30, 1, "fcb", 200, 0},
               {control::cc, 64, 63, 1, "fcb", 300, 0},
               {control::cc, 64, 64, 1, "fcb", 400, 6},
               {control::cc, 64, 100, 1, "fcb", 500, 0},
               {control::cc, 64, 127, 1, "fcb", 600, 0},
               {control::cc, 64, 10, 1, "fcb", 700, 0},
               {control::cc, 64, 90, 1, "fcb", 800, 6},
               {control::cc, 64, 90, 2, "fcb", 900, 6},
               {control::cc, 65, 127, 1, "fcb", 1000, 0}}},
        table{"program changes, a range",
              "scenes 1-20 = midi program 0-19 on any\n",
              {{control::program, 0, 0, 1, "fcb", 0, 1},
               {control::program, 19, 0, 1, "fcb", 100, 20},
               {control::program, 20, 0, 1, "fcb", 200, 0},
               {control::program, 4, 0, 16, "fcb", 300, 5},
               {control::program, 4, 0, 16, "fcb", 400, 5}}},
        table{"the debounce: a bounce within 50 ms of the press it took, and a binding's own",
              "scene 1 = key KEY_B on any\nscene 2 = key KEY_C on any debounce 100\n",
              {{control::key, key_b, 1, 0, "pedal", 1000, 1},
               {control::key, key_b, 0, 0, "pedal", 1010, 0},
               {control::key, key_b, 1, 0, "pedal", 1020, 0},
               {control::key, key_b, 0, 0, "pedal", 1030, 0},
               {control::key, key_b, 1, 0, "pedal", 1049, 0},
               {control::key, key_b, 1, 0, "pedal", 1050, 1},
               {control::key, key_c, 1, 0, "pedal", 2000, 2},
               {control::key, key_c, 1, 0, "pedal", 2099, 0},
               {control::key, key_c, 1, 0, "pedal", 2100, 2}}},
        table{"two identical pedals: each its own press, each its own debounce",
              "scene 1 = key KEY_B on 0c45:7403\n",
              {{control::key, key_b, 1, 0, "pedal-a", 0, 1},
               {control::key, key_b, 1, 0, "pedal-b", 10, 1},
               {control::key, key_b, 1, 0, "pedal-a", 20, 0},
               {control::key, key_b, 1, 0, "pedal-b", 70, 1}}},
        table{"the binding that names the device before the one for any",
              "scene 3 = key KEY_B on any\nscene 4 = key KEY_B on 0c45:7403\n",
              {{control::key, key_b, 1, 0, "pedal", 0, 4}}}));

TEST(TriggersDevices, ABindingSinglesOutItsDevice)
{
    const auto c = triggers::parse("scene 1 = key KEY_B on 0c45:7403\n"
                                   "scene 2 = key KEY_C on 0c45:7403 at usb-1/input0\n"
                                   "scene 3 = key KEY_A on 0c45:7403 named \"Foot Switch\"\n"
                                   "scene 4 = midi note 60 on \"nanoPAD2\"\n"
                                   "scene 5 = midi note 61 on \"nanoPAD2:1\"\n"
                                   "scene 6 = midi note 62 on \"nanoPAD2:nanoPAD2 MIDI 1\"\n",
                                   "t.conf");
    ASSERT_TRUE(c.errors.empty());
    // Left and right differ only in where they are plugged in, and other only in its product
    // number, so each check below turns on a single field.
    const triggers::input_identity left{0x0c45, 0x7403, "usb-1/input0", "Foot Switch"};
    const triggers::input_identity right{0x0c45, 0x7403, "usb-2/input0", "Foot Switch"};
    const triggers::input_identity other{0x0c45, 0x7404, "usb-1/input0", "Foot Switch"};
    EXPECT_TRUE(matches(c.bindings[0].device, left));
    EXPECT_TRUE(matches(c.bindings[0].device, right));
    EXPECT_FALSE(matches(c.bindings[0].device, other));
    EXPECT_TRUE(matches(c.bindings[1].device, left));
    EXPECT_FALSE(matches(c.bindings[1].device, right));
    EXPECT_TRUE(matches(c.bindings[2].device, right));
    // The fields are the client's name, the port's name and the port's number. A binding may give
    // the client alone, or add the port after a colon by number or by name; both of those pick pad
    // and pass over pad0.
    const triggers::port_identity pad{"nanoPAD2", "nanoPAD2 MIDI 1", 1};
    const triggers::port_identity pad0{"nanoPAD2", "nanoPAD2 CTRL", 0};
    const triggers::port_identity fcb{"FCB1010", "FCB1010 MIDI 1", 1};
    EXPECT_TRUE(matches(c.bindings[3].port, pad));
    EXPECT_FALSE(matches(c.bindings[3].port, fcb));
    EXPECT_TRUE(matches(c.bindings[4].port, pad));
    EXPECT_FALSE(matches(c.bindings[4].port, pad0));
    EXPECT_TRUE(matches(c.bindings[5].port, pad));
    EXPECT_FALSE(matches(c.bindings[5].port, pad0));
}

} // namespace
