// The watch's error over the picture: wrapped at word boundaries, cut with an ellipsis when it
// does not fit, and placed away from the band.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/session/sources_status.hpp"
#include "player/content/blank_image.hpp"

namespace retrace::test {
namespace {

TEST(SourcesStatus, TextWrapsAtWordsIntoTheRowsGiven) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::size_t rows;
        std::vector<std::string> expected;
    };
    // Rows break at spaces; a word wider than the row is cut at the column count, so
    // "abcdefghijkl" in 5 columns gives "abcde" and "fghij". When text is left after the last row,
    // that row's last column gives way to the marker, so "cccc dddd" becomes "cccc ddd~". Tabs and
    // DEL print as '?', trailing blanks and a final newline are dropped, and empty text still
    // gives one empty row.
    const Case cases[] = {
        {"a.txt:1:2: bad", 20, 3, {"a.txt:1:2: bad"}},
        {"the font's palette differs", 16, 3, {"the font's", "palette differs"}},
        {"cycles over colours", 9, 3, {"cycles", "over", "colours"}},
        {"abcdefghijkl mn", 5, 4, {"abcde", "fghij", "kl mn"}},
        {"one\ntwo\nthree", 20, 3, {"one", "two", "three"}},
        {"one\ntwo\nthree\nfour", 20, 3, {"one", "two", "three~"}},
        {"aaaa bbbb cccc dddd e", 9, 2, {"aaaa bbbb", "cccc ddd~"}},
        {"tab\there\x7f", 20, 1, {"tab?here?"}},
        {"trailing   \n", 20, 2, {"trailing"}},
        {"", 20, 2, {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::wrapWords(c.text, c.columns, c.rows, "~"), c.expected) << c.text;
    }
    // A terminal takes UTF-8: characters count as one column each and are never split.
    EXPECT_EQ(host::wrapWords("caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu", 4, 3, "~", true),
              (std::vector<std::string>{"caf\xC3\xA9", "d\xC3\xA9j\xC3\xA0", "vu"}));
    // Five two-byte characters in three columns: two fit and the marker takes the third, with no
    // character cut between its bytes.
    EXPECT_EQ(host::wrapWords("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, 1, "~", true),
              (std::vector<std::string>{"\xC3\xA9\xC3\xA9~"}));
    // Without the UTF-8 flag, é comes out as a single '?' rather than two, and the lone 0xFF byte
    // as another.
    EXPECT_EQ(host::wrapWords("caf\xC3\xA9 \xFF", 10, 1, "~"), (std::vector<std::string>{"caf? ?"}));
}

TEST(SourcesStatus, GoesOnTopWhenTheBandIsInTheLowerHalf) {
    auto image = player::content::makeBlankImage();
    const auto span = std::span<const std::uint8_t, player::content::kImageSize>(image.data(), image.size());
    // This writable view shares its bytes with span, so each word set through it is what setBand
    // reads back.
    const player::content::ContentImage view(std::span<std::uint8_t, player::content::kImageSize>(image.data(), image.size()));
    struct Case {
        int row;
        int height;
        bool onTop;
    };
    // At height 16 the switch lies between rows 92 and 93: band 92..108 has its middle on row 100,
    // and band 93..109 sits one row lower.
    for (const auto c : {Case{180, 16, true}, Case{0, 16, false}, Case{92, 16, false}, Case{93, 16, true}, Case{150, 24, true}}) {
        // The field counts 320 per row, so row 180 stores 57600, which setBand turns back into
        // bandTop 180.
        view.setWord(player::content::field::kBandScreenOffset, static_cast<std::uint16_t>(320 * c.row));
        view.setWord(player::content::field::kGlyphHeight, static_cast<std::uint16_t>(c.height));
        host::SourcesStatus status;
        status.setBand(span);
        EXPECT_EQ(status.bandTop, c.row);
        EXPECT_EQ(status.bandEnd, c.row + c.height);
        EXPECT_EQ(status.onTop(), c.onTop) << "row " << c.row;
    }
}

}  // namespace
}  // namespace retrace::test
