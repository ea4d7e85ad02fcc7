// The notation's lists and the readers agree: every tag the reference documents parses, every
// setting it documents is read, and what it does not document is refused.
#include <gtest/gtest.h>

#include <string>

#include "host/authoring/authoring_fixtures.hpp"
#include "host/authoring/notation.hpp"
#include "host/authoring/script_text.hpp"
#include "host/authoring/source_folder.hpp"
#include "host/common/errors.hpp"

namespace retrace::test::authoring {
namespace {

namespace a = host::authoring;

// A tag as the reference writes it, with numbers for its words in capitals.
std::string example(std::string_view form) {
    std::string tag(form.substr(0, form.find(',')));
    for (const auto* word : {"FIRST", "END", "DELAY", "DEST", "FRAMES", "N"}) {
        for (auto at = tag.find(word); at != std::string::npos; at = tag.find(word)) tag.replace(at, std::string_view(word).size(), "3");
    }
    return tag;
}

TEST(AuthoringNotation, EveryDocumentedTagParses) {
    for (const auto& t : a::scriptTags()) {
        const std::string text = "A" + example(t.form) + "B";
        SCOPED_TRACE(text);
        EXPECT_NO_THROW((void)a::parseScriptText(text, "script.txt", 2));
        EXPECT_NE(a::scriptTagList().find(t.name == "0x" ? "{0x41}" : t.name), std::string::npos);
    }
    try {
        (void)a::parseScriptText("{blink}", "script.txt", 2);
        ADD_FAILURE() << "an undocumented tag parsed";
    } catch (const host::InputError& e) {
        EXPECT_EQ(std::string(e.what()), "script.txt:1:2: unknown tag {blink}: known are " + a::scriptTagList());
    }
}

TEST(AuthoringNotation, EveryDocumentedSettingIsReadAndNoOther) {
    for (const auto& s : a::manifestSettings()) {
        if (s.section.find('.') != std::string_view::npos || s.section == "patch") continue;
        const std::string header = s.section.empty() ? std::string() : "[" + std::string(s.section) + "]\n";
        SCOPED_TRACE(header + std::string(s.key));
        const ScratchFolder folder;
        // A value of the wrong kind, maybe: the reader may refuse it, but not the name.
        folder.write("intro.toml", header + std::string(s.key) + " = \"\"\n");
        try {
            (void)a::packSources(folder.path());
        } catch (const host::InputError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find("unknown setting"), std::string::npos) << message;
            EXPECT_EQ(message.find("unknown section"), std::string::npos) << message;
        }
        folder.write("intro.toml", header + "undocumented = 1\n");
        EXPECT_THROW((void)a::packSources(folder.path()), host::InputError);
    }
}

TEST(AuthoringNotation, TheReferenceNamesEverySettingAndTag) {
    const auto page = a::introReferenceMarkdown();
    for (const auto& s : a::manifestSettings()) EXPECT_NE(page.find("- `" + std::string(s.key) + "` ("), std::string::npos) << s.key;
    for (const auto& t : a::scriptTags()) EXPECT_NE(page.find("- `" + std::string(t.form) + "` ("), std::string::npos) << t.form;
    const auto man = a::introReferenceManPage("1.2.3");
    EXPECT_TRUE(man.starts_with(".TH RETRACE-INTRO 5 \"\" \"retrace 1.2.3\""));
    EXPECT_EQ(man.find("<!--"), std::string::npos);
}

}  // namespace
}  // namespace retrace::test::authoring
