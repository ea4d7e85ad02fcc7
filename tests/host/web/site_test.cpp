#include "host/web/site.hpp"

#include <string>

#include <gtest/gtest.h>

namespace retrace::host {
namespace {

struct SlugCase {
    std::string where;
    std::string slug;
};

TEST(SiteSlug, IsAnIntrosPlaceInLettersDigitsAndDashes) {
    const std::string longPlace = std::string(100, 'a') + "/DISK1.ZIP:INTRO.EXE";
    const SlugCase cases[] = {
        {"loose/INTRO5.EXE", "loose-intro5-exe"},
        {"zips/PAIR.ZIP:INTRO2.EXE", "zips-pair-zip-intro2-exe"},
        {"../../etc/passwd", "etc-passwd"},  // never a way out of the site's folder
        {"A  B__C", "a-b-c"},
        {"M\xc3\xbcller.zip", "m-ller-zip"},  // UTF-8 and code page 437 letters are dropped
        {"", "intro"},
        {"../..", "intro"},
        // Long places keep their end, cut at a dash: it tells intros apart more often.
        {longPlace, "disk1-zip-intro-exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(siteSlug(c.where), c.slug) << c.where;
    EXPECT_LE(siteSlug(std::string(300, 'x')).size(), 64u);
    EXPECT_EQ(siteSlug("DEMO.EXE"), siteSlug("DEMO.EXE"));
}

}  // namespace
}  // namespace retrace::host
