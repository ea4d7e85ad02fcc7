/*
 * Checks the format table. formatFor chooses a format from the output name's ending, or from a
 * format name when one is given; "-" means raw and a trailing slash means a folder of PNG frames.
 * requireFormat throws InputError in exactly the cases where formatFor returns null. The refusal
 * message lists every ending and every name, and each row of the table is complete.
 */
#include "host/record/formats.hpp"

#include <string>

#include <gtest/gtest.h>

#include "host/common/errors.hpp"

namespace retrace::host::record {
namespace {

TEST(Formats, ChosenFromTheOutputNameOrGivenByName) {
    struct Case {
        const char* output;
        const char* format;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"a.mp4", "", "mp4"},    {"a.M4V", "", "mp4"},      {"a.MKV", "", "mkv"},   {"a.webm", "", "webm"},
        {"a.gif", "", "gif"},    {"a.apng", "", "apng"},    {"a.png", "", "apng"},  {"a.rgb", "", "raw"},
        {"a.raw", "", "raw"},    {"-", "", "raw"},          {"frames/", "", "png"}, {"a.mp4", "raw", "raw"},
        {"out", "png", "png"},   {"a.webp", "", nullptr},   {"a.avi", "", nullptr}, {"a.bin", "", nullptr},
        {"noending", "", nullptr}, {"a.mp4", "avi", nullptr},
    };
    for (const auto& c : cases) {
        // An empty format string means the ending decides. A non-empty string overrides the
        // ending: "a.mp4" with "raw" gives raw, while an unknown name such as "avi" gives null
        // even though the ending is known.
        const Format format = formatFor(c.output, c.format);
        if (c.expected == nullptr) {
            EXPECT_EQ(format, nullptr) << c.output;
            EXPECT_THROW(requireFormat(c.output, c.format), InputError) << c.output;
        } else {
            ASSERT_NE(format, nullptr) << c.output;
            EXPECT_EQ(format->name, c.expected) << c.output;
        }
    }
}

TEST(Formats, TheRefusalNamesEveryEndingAndTheWayOut) {
    const std::string message = unknownFormatMessage("intro.webp");
    EXPECT_NE(message.find("'.webp'"), std::string::npos) << message;
    for (const FormatSpec& format : formats()) {
        // The message must contain each ending and each name, so a user can see every accepted
        // choice.
        for (const auto ending : format.endings) EXPECT_NE(message.find(ending), std::string::npos) << ending;
        EXPECT_NE(message.find(format.name), std::string::npos) << format.name;
    }
}

TEST(Formats, EveryRowIsWhole) {
    int folders = 0;
    int streams = 0;
    for (const FormatSpec& format : formats()) {
        SCOPED_TRACE(std::string(format.name));
        EXPECT_NE(format.open, nullptr);
        EXPECT_FALSE(format.label.empty());
        // A format is a folder format exactly when it has no endings, so every file format can be
        // reached through at least one ending.
        EXPECT_EQ(format.folder, format.endings.empty()) << "a file format needs an ending";
        folders += format.folder ? 1 : 0;
        streams += format.frameStream ? 1 : 0;
        // Looking a format up by name must return a pointer to this same row, not to a copy.
        EXPECT_EQ(formatNamed(format.name), &format);
    }
    // Exactly one row may be the folder format and exactly one the frame stream, so a folder or
    // standard output each resolve to a single format.
    EXPECT_EQ(folders, 1) << "a folder chooses one format";
    EXPECT_EQ(streams, 1) << "standard output takes one format";
}

}  // namespace
}  // namespace retrace::host::record
