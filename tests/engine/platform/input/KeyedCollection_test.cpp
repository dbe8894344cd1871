// The keyed collection behind the controller and effect lists.
#include "engine/platform/input/KeyedCollection.h"

#include <gtest/gtest.h>

namespace {

// Positions count from 1 and keys match regardless of case. An item added with an empty key can
// still be reached by its position.
TEST(KeyedCollection, PositionsFromOneAndKeysInAnyCase)
{
    qx::KeyedCollection<int> c;
    c.Add(std::make_shared<int>(1), "{ABC}", "Add");
    c.Add(std::make_shared<int>(2), "", "Add");
    c.Add(std::make_shared<int>(3), "third", "Add");
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(*c.Item(1, "Item"), 1);
    EXPECT_EQ(*c.Item(3, "Item"), 3);
    EXPECT_EQ(*c.Item(std::string("{abc}"), "Item"), 1);
    EXPECT_EQ(*c.Item(std::string("THIRD"), "Item"), 3);
    // Removing an item shifts the later ones down, so the second item added is now at position 1.
    c.Remove(std::string("{ABC}"), "Remove");
    EXPECT_EQ(*c.Item(1, "Item"), 2);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(KeyedCollection, MissingItemsAndDuplicateKeysFail)
{
    qx::KeyedCollection<int> c;
    c.Add(std::make_shared<int>(1), "k", "Add");
    // Position 0, a position past Count, a negative position, an unknown key and an empty key all
    // fail the same way, for both Item and Remove.
    for (const qx::IndexKey& bad : {qx::IndexKey{0}, qx::IndexKey{2}, qx::IndexKey{-1}, qx::IndexKey{std::string("x")},
                                    qx::IndexKey{std::string("")}}) {
        try {
            (void)c.Item(bad, "Item");
            FAIL();
        } catch (const qx::Error& e) {
            EXPECT_EQ(e.code(), qx::QX_ERR_INVALID_CALL);
            // The error carries the method name the caller passed in.
            EXPECT_EQ(e.method(), "Item");
        }
        EXPECT_THROW(c.Remove(bad, "Remove"), qx::Error);
    }
    try {
        // "K" clashes with "k" because keys ignore case.
        c.Add(std::make_shared<int>(2), "K", "Add");
        FAIL();
    } catch (const qx::Error& e) {
        EXPECT_EQ(e.code(), 457);
    }
    // The refused Add leaves the collection as it was.
    EXPECT_EQ(c.Count(), 1);
}

} // namespace
