// A load's budget: the bound from the file's size, the boundary byte, overflowing products, the files a load
// opens in turn, charges outside a load, and what a step of a load gives back.
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(LoadBudget, TheLimitIsTheFileTimesItsFactorPlusTheAllowance)
{
    rt::LoadBudget budget("model", 1000, {7, 300});
    EXPECT_EQ(budget.limit(), 7300u);
    budget.charge(7, 1000);
    budget.charge(3, 100);
    EXPECT_EQ(budget.used(), 7300u);
    // One byte past the limit is refused, and counts nothing.
    EXPECT_THROW(budget.charge(1, 1), rt::FormatError);
    EXPECT_EQ(budget.used(), 7300u);
    budget.charge(0, 1u << 30);
}

TEST(LoadBudget, TheRefusalNamesTheFormatAndTheFilesSize)
{
    rt::LoadBudget budget("MD3", 2048, {2, 0});
    try {
        budget.charge(4097, 1);
        FAIL() << "charge passed the bound";
    } catch (const rt::FormatError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("MD3"), std::string::npos) << what;
        EXPECT_NE(what.find("2048"), std::string::npos) << what;
        EXPECT_NE(what.find("4096"), std::string::npos) << what;
    }
}

TEST(LoadBudget, ProductsThatOverflowAreRefusedNotWrapped)
{
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    rt::LoadBudget budget("level", 100, {1, 100});
    // 2^33 * 2^31 wraps to 0 in 64 bits.
    EXPECT_THROW(budget.charge(uint64_t(1) << 33, uint64_t(1) << 31), rt::FormatError);
    EXPECT_THROW(budget.charge(max, 2), rt::FormatError);
    EXPECT_EQ(budget.used(), 0u);
    // A bound that overflows saturates instead of becoming small.
    rt::LoadBudget huge("huge", max / 2, {4, 1});
    EXPECT_EQ(huge.limit(), max);
}

TEST(LoadBudget, ABudgetOpenedInsideALoadJoinsItWithItsBytesButNotItsAllowance)
{
    EXPECT_EQ(rt::LoadBudget::current(), nullptr);
    rt::LoadBudget model("MD3", 1000, {4, 500});
    rt::chargeLoad(300, 1);
    {
        rt::LoadBudget skin("skin", 100, {3, 7000});
        EXPECT_EQ(rt::LoadBudget::current(), &skin);
        EXPECT_TRUE(skin.joined());
        EXPECT_EQ(skin.limit(), 4500u + 300u) << "the file's bytes times its factor, no second allowance";
        rt::chargeLoad(4000, 1);
        EXPECT_EQ(skin.used(), 4300u);
        try {
            rt::chargeLoad(501, 1);
            FAIL() << "charge passed the load's bound";
        } catch (const rt::FormatError& e) {
            const std::string what = e.what();
            for (const char* part : {"skin", "a file of 100 bytes", "4800", "4300 built", "501 more", "MD3"})
                EXPECT_NE(what.find(part), std::string::npos) << part << " in " << what;
        }
    }
    EXPECT_EQ(rt::LoadBudget::current(), &model);
    EXPECT_FALSE(model.joined());
    EXPECT_EQ(model.used(), 4300u) << "what the named file built stays charged to the load";
    EXPECT_EQ(model.limit(), 4800u);
    rt::chargeLoad(500, 1);
    EXPECT_THROW(rt::chargeLoad(1, 1), rt::FormatError);
}

// Opens one budget per file, each inside the last (a level naming a pack naming an image ...), from the file's
// size or from its bytes (each file's own), and runs `innermost` with the whole chain open, outermost first.
void nested(const std::vector<std::pair<uint64_t, rt::ExpansionBound>>& files, bool fromBytes, size_t depth,
            std::vector<const rt::LoadBudget*>& chain, const std::function<void()>& innermost)
{
    if (depth == files.size()) {
        innermost();
        return;
    }
    const std::string format = "file " + std::to_string(depth + 1);
    const auto& [size, bound] = files[depth];
    const std::vector<uint8_t> bytes(fromBytes ? size : 0, uint8_t(depth + 1));
    const rt::LoadBudget file = fromBytes ? rt::LoadBudget(format, bytes, bound) : rt::LoadBudget(format, size, bound);
    chain.push_back(&file);
    nested(files, fromBytes, depth + 1, chain, innermost);
    chain.pop_back();
}

TEST(LoadBudget, EveryFileOpenedAtAnyDepthJoinsTheLoadNotTheFileThatOpenedIt)
{
    const std::vector<std::pair<uint64_t, rt::ExpansionBound>> files = {
        {1000, {4, 500}}, {100, {3, 7000}}, {10, {5, 900}}, {7, {2, 300, true}}};
    for (const bool fromBytes : {false, true})
        for (size_t depth = 2; depth <= files.size(); ++depth) {
            SCOPED_TRACE(std::to_string(depth) + (fromBytes ? " files from their bytes" : " files from their size"));
            const std::vector<std::pair<uint64_t, rt::ExpansionBound>> open(files.begin(),
                                                                           files.begin() + long(depth));
            std::vector<const rt::LoadBudget*> chain;
            nested(open, fromBytes, 0, chain, [&] {
                const rt::LoadBudget& load = *chain.front();
                const rt::LoadBudget& deepest = *chain.back();
                rt::chargeLoad(11, 1);
                for (const rt::LoadBudget* b : chain) {
                    EXPECT_EQ(b->joined(), b != &load) << b->format();
                    EXPECT_EQ(b->limit(), load.limit()) << b->format() << ": one bound for the whole load";
                    EXPECT_EQ(b->used(), 11u) << b->format();
                }
                // What is left of the load, and not a byte more, is the deepest file's to build.
                rt::chargeLoad(load.limit() - load.used(), 1);
                try {
                    rt::chargeLoad(1, 1);
                    FAIL() << "charge passed the load's bound";
                } catch (const rt::FormatError& e) {
                    const std::string what = e.what();
                    EXPECT_NE(what.find(deepest.format()), std::string::npos) << what;
                    EXPECT_NE(what.find("in a load of file 1)"), std::string::npos) << what;
                }
                EXPECT_EQ(load.used(), load.limit());
            });
        }
}

TEST(LoadBudget, ALoadAddsItsSharedAllowanceOnceHoweverManyFilesAskForIt)
{
    constexpr rt::ExpansionBound picture{2, 10000, true};
    {
        rt::LoadBudget model("X file", 1000, {4, 500});
        {
            const rt::LoadBudget first("image", 100, picture);
            EXPECT_EQ(first.limit(), 4500u + 200u + 10000u);
        }
        const rt::LoadBudget second("image", 50, picture);
        EXPECT_EQ(second.limit(), 14700u + 100u);
    }
    // A picture loaded alone has the allowance as its own; one it opens in turn adds no second.
    rt::LoadBudget alone("texture", 0, picture);
    EXPECT_EQ(alone.limit(), 10000u);
    const rt::LoadBudget image("image", 30, picture);
    EXPECT_EQ(image.limit(), 10060u);
}

TEST(LoadBudget, BytesTheLoadHasReadBeforeDoNotGrowItsBoundAgain)
{
    const std::vector<uint8_t> image(100, 7), other(100, 8);
    rt::LoadBudget model("X file", 1000, {4, 500});
    for (int name = 0; name < 3; ++name) {
        const rt::LoadBudget again("image", image, {2, 0});
        EXPECT_EQ(again.limit(), 4700u) << "one file named " << name + 1 << " times";
    }
    const rt::LoadBudget another("image", other, {2, 0});
    EXPECT_EQ(another.limit(), 4900u);
}

// Bytes read from a file are known by the file: another file with the same bytes grows the bound again, the
// same file does not, and its identity is shared with the files sized before they are read. Bytes of no file
// are known by their content.
TEST(LoadBudget, BytesOfAFileGrowTheBoundOncePerFileAndBytesOfNoneOncePerContent)
{
    using Identity = rt::LoadBudget::FileIdentity;
    const std::vector<uint8_t> image(100, 7), twin(100, 7);
    const struct {
        std::optional<Identity> file;
        const std::vector<uint8_t>& bytes;
        uint64_t grows;
    } rows[] = {
        {Identity{"file:a"}, image, 200}, {Identity{"file:a"}, image, 0},   {Identity{"file:b"}, twin, 200},
        {std::nullopt, image, 200},       {std::nullopt, twin, 0},          {Identity{"file:sized"}, image, 0},
        {Identity{"file:c"}, std::vector<uint8_t>(30, 1), 60},
    };
    rt::LoadBudget model("X file", 1000, {4, 500});
    { const rt::LoadBudget sized("named file", 40, Identity{"file:sized"}, {2, 0}); }
    for (size_t i = 0; i < std::size(rows); ++i) {
        const uint64_t before = model.limit();
        { const rt::LoadBudget read("image", rows[i].bytes, rows[i].file, {2, 0}); }
        EXPECT_EQ(model.limit() - before, rows[i].grows) << "row " << i;
    }
}

TEST(LoadBudget, FilesThatDifferOnlyInTheirLastByteOrTheirLengthAreEachNewToTheLoad)
{
    std::vector<uint8_t> last(13, 5);
    last.back() = 6;
    const struct {
        const char* what;
        std::vector<uint8_t> first, second;
    } cases[] = {
        {"the last byte, after the whole words", std::vector<uint8_t>(13, 5), last},
        {"the length, in zeros", std::vector<uint8_t>(1, 0), std::vector<uint8_t>(8, 0)},
        {"the length, in a whole word and a byte", std::vector<uint8_t>(8, 0), std::vector<uint8_t>(9, 0)},
    };
    for (const auto& c : cases) {
        rt::LoadBudget model("X file", 1000, {4, 500});
        const rt::LoadBudget first("image", c.first, {2, 0});
        const uint64_t before = first.limit();
        const rt::LoadBudget second("image", c.second, {2, 0});
        EXPECT_GT(second.limit(), before) << c.what;
    }
}

TEST(LoadBudget, ASeparateBudgetStandsAloneAndTheOnesInsideItJoinIt)
{
    rt::LoadBudget model("X file", 10, {1, 10});
    {
        rt::LoadBudget own("X standard templates", 0, {0, 1000}, rt::LoadBudget::Separate{});
        EXPECT_FALSE(own.joined());
        rt::LoadBudget inner("inner", 5, {2, 99});
        EXPECT_EQ(inner.limit(), 1010u);
        rt::chargeLoad(1000, 1);
        EXPECT_EQ(own.used(), 1000u);
    }
    EXPECT_EQ(model.used(), 0u);
    EXPECT_EQ(model.limit(), 20u);
}

TEST(LoadBudget, OutsideALoadAChargeIsLetThroughUnlessALoadIsRequired)
{
    ASSERT_EQ(rt::LoadBudget::current(), nullptr);
    rt::LoadBudget::requireOpenLoad(false);
    rt::chargeLoad(uint64_t(1) << 40, 1);
    rt::LoadBudget::requireOpenLoad(true);
    EXPECT_DEATH(rt::chargeLoad(3, 7), "3 items of 7 bytes charged with no load open");
    {
        const rt::LoadBudget load("level", 10, {1, 10});
        rt::chargeLoad(20, 1);
    }
}

TEST(LoadBudget, WhatIsGivenBackCanBeChargedAgainAndNothingGoesBelowNone)
{
    rt::LoadBudget model("MD3", 0, {0, 1000});
    rt::LoadBudget picture("image", 100, {2, 0});
    picture.charge(1, 900);
    EXPECT_FALSE(rt::loadAffords(301));
    EXPECT_TRUE(rt::loadAffords(300));
    // Given back through the picture's budget, to the load it joined.
    picture.giveBack(600);
    EXPECT_EQ(model.used(), 300u);
    EXPECT_TRUE(rt::loadAffords(900));
    rt::chargeLoad(1, 900);
    EXPECT_EQ(model.used(), 1200u);
    rt::giveBackLoad(5000);
    EXPECT_EQ(model.used(), 0u);
    EXPECT_EQ(model.limit(), 1200u) << "what grew the bound stays";
}

TEST(LoadBudget, AStepKeepsWhatItSaysAndGivesTheRestBack)
{
    struct Case {
        const char* name;
        uint64_t charged, kept, used; // the step's charges, what it keeps, the load's total after it
    };
    for (const Case c : {Case{"keeps part", 700, 250, 350}, Case{"keeps nothing", 700, 0, 100},
                         Case{"keeps all", 700, 700, 800}, Case{"keeps more than it charged", 700, 900, 800}}) {
        SCOPED_TRACE(c.name);
        rt::LoadBudget load("level", 0, {0, 1000});
        load.charge(1, 100);
        {
            rt::LoadStep step;
            rt::chargeLoad(c.charged, 1);
            EXPECT_EQ(step.charged(), c.charged);
            step.keep(c.kept);
        }
        EXPECT_EQ(load.used(), c.used);
    }
}

TEST(LoadBudget, AStepEndedByARefusalGivesBackAllItChargedToTheLoadItRan)
{
    {
        // A step begun outside any load counts nothing, and gives nothing back to a load opened inside it.
        rt::LoadStep step;
        rt::LoadBudget later("level", 0, {0, 1000});
        later.charge(1, 600);
        EXPECT_EQ(step.charged(), 0u);
    }
    rt::LoadBudget model("MD3", 0, {0, 1000});
    try {
        rt::LoadStep step;
        rt::LoadBudget picture("image", 0, {0, 0});
        rt::chargeLoad(1, 600);
        // An inner step that gave back its own share: what the outer one gives back is what is left.
        {
            rt::LoadStep inner;
            rt::chargeLoad(1, 300);
        }
        EXPECT_EQ(step.charged(), 600u);
        rt::chargeLoad(1, 500); // refused: 1,100 of 1,000
        FAIL() << "charge passed the bound";
    } catch (const rt::FormatError&) {
    }
    EXPECT_EQ(model.used(), 0u);
}

} // namespace
