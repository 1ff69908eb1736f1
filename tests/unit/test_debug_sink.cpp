// test_debug_sink.cpp -- the sink's filter, null format, length bound and the report convention,
// and values as messages quote them
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "debug/debug_sink.h"
#include "debug/report.h"
#include "platform/dbg.h"
#include "support/support.h"

// Passes text as a %s argument, so percent signs in it are printed and not read as directives.
static std::string printed(const char* text)
{
    return capture_debug_output([](void* t) { debug_message("%s", static_cast<const char*>(t)); },
                                const_cast<char*>(text));
}

TEST(DebugSink, FilterDropsOnlyTheExactPrefix)
{
    struct Case {
        const char* text;
        bool shown;
    };
    // Only messages that begin with exactly "sleep_for" are dropped. A capital letter, a leading
    // space, a shorter prefix or a different last letter all print.
    const Case cases[] = {
        {"sleep_for", false},
        {"sleep_for 100 ms", false},
        {"Sleep_for 1", true},
        {" sleep_for 1", true},
        {"sleep_fo", true},
        {"sleep_fox", true},
        {"Streamer already inited!", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(c.text), c.shown ? std::string(c.text) + "\n" : std::string()) << c.text;
}

TEST(DebugSink, NullFormatPrintsNull)
{
    std::string out = capture_debug_output(
        [](void*) {
            // Through a pointer, so that the compiler's format check lets the null format pass.
            void (*sink)(const char*, ...) = debug_message;
            sink(nullptr);
        },
        nullptr);
    EXPECT_EQ(out, "(null)\n");
}

TEST(DebugSink, LongMessageIsCutAtTheBuffer)
{
    std::string text(5000, 'x');
    // Of 5000 characters only the first 1023 survive, and the line end is still added after them.
    EXPECT_EQ(printed(text.c_str()), std::string(1023, 'x') + "\n");
}

TEST(DebugSink, EveryMessageEndsInOneLineEnd)
{
    // A message already ending in a line end gets no second one. An inner line end is kept, and an
    // empty message prints nothing.
    EXPECT_EQ(printed("header:\n"), "header:\n");
    EXPECT_EQ(printed("two\nlines"), "two\nlines\n");
    EXPECT_EQ(printed(""), "");
}

TEST(DebugSink, ManyThreadsPrintWholeMessages)
{
    std::string out = capture_debug_output(
        [](void*) {
            std::vector<std::thread> threads;
            threads.reserve(8);
            for (int t = 0; t < 8; t++)
                threads.emplace_back([t] {
                    for (int i = 0; i < 200; i++)
                        debug_message("<%d:%03d>", t, i);
                });
            for (auto& th : threads)
                th.join();
        },
        nullptr);
    // Each message is exactly 8 bytes, for example "<3:042>\n", so 8 threads of 200 messages give
    // 12800 bytes.
    EXPECT_EQ(out.size(), 8u * 200u * 8u);
    // Brackets and line ends at fixed offsets in every 8-byte slot show that no message was split
    // or interleaved with another.
    for (size_t i = 0; i < out.size(); i += 8)
        ASSERT_TRUE(out[i] == '<' && out[i + 6] == '>' && out[i + 7] == '\n') << out.substr(i, 8);
}

TEST(Report, WarningIsHeaderThenText)
{
    std::string out = capture_debug_output(
        [](void*) { report_warning("Streamer/streamer", 60, "Streamer already inited!"); }, nullptr);
    // The header carries the given file name and line number, then a colon and a line end, with
    // the text on its own line.
    EXPECT_EQ(out, "Warning [Streamer/streamer - 60]:\nStreamer already inited!\n");
}

TEST(Report, FatalEndsTheProcessFromAWorkerThread)
{
    // The report comes from a worker thread. The pattern is anchored with $ after the message, so
    // "not reached" must never be printed, and the exit status must pass ended_by_fatal_report.
    EXPECT_EXIT(
        {
            std::thread worker([] { report_fatal("dsp/mixer", 7, "%d Invalid voice index!", 40); });
            worker.join();
            debug_message("not reached");
        },
        ended_by_fatal_report, "Fatal \\[dsp/mixer - 7\\]:\n40 Invalid voice index!\n$");
}

// A value quoted in a message: whole up to 200 characters (not bytes), else its first 200 and
// "…"; line ends and other control characters shown as '?', so the message stays one line.
TEST(DbgQuote, ValuesAreCutToALineAndKeptOnOne)
{
    // Two bytes but one character, so 200 of them make 400 bytes yet stay within the limit; the
    // 201st character is cut.
    const std::string e_acute = "\xC3\xA9";
    std::string two_hundred_accents;
    for (int i = 0; i < 200; i++)
        two_hundred_accents += e_acute;
    struct Case {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"", ""},
        {"1.5", "1.5"},
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::string(100000, 'x'), std::string(200, 'x') + "\xE2\x80\xA6"},
        {two_hundred_accents, two_hundred_accents},
        {two_hundred_accents + "x", two_hundred_accents + "\xE2\x80\xA6"},
        {"a\nb\tc\x7F", "a?b?c?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbg_quote(c.value.c_str()), c.quoted) << c.value.size();
    // A null value quotes as an empty string.
    EXPECT_EQ(dbg_quote(nullptr), "");
}
