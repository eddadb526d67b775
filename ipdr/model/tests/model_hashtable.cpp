// The chained hash table: hashing, chains, replacement, growth and rehashing.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <memory>
#include <string>

#include "ipdr/hashtable.h"

namespace {

// Lets unique_ptr release a table through HashTableFree, so a test that leaves early on a failed
// ASSERT still frees it.
struct TableDeleter {
    void operator()(HashTable* table) const { HashTableFree(table); }
};
using TablePtr = std::unique_ptr<HashTable, TableDeleter>;

// The keys of a chain, from its head.
std::string chainKeys(const HashTable* table, uint32_t chain) {
    // Walks the links directly, because order within a chain is not visible through the lookup
    // functions. A space follows every key, the last one included, so expected texts end in a
    // space. The chain number must be below the bucket count.
    std::string keys;
    for (const HashTableEntry* entry = table->buckets[chain]; entry != nullptr;
         entry = entry->next) {
        keys += entry->key;
        keys += ' ';
    }
    return keys;
}

TEST(HashTable, HashesMatchTheirDefinitions) {
    EXPECT_EQ(HashTableSumHash("abc"), 18u);
    EXPECT_EQ(HashTableSumHash("1"), 3u);
    EXPECT_EQ(HashTableSumHash(""), 0u);
    // The byte 0xE9 is taken as a signed value: widened to 32 bits it is 0xFFFFFFE9, and shifted
    // right by four bits 0x0FFFFFFE. That is 268435454, which leaves 5 when divided by 9.
    EXPECT_EQ(HashTableSumHash("\xE9") % 9u, 5u);
    EXPECT_EQ(HashTableSumHash("\xE9"), 0x0FFFFFFEu);
    // The order of the letters does not count, which gives the chain test below an easy pair of
    // colliding keys.
    EXPECT_EQ(HashTableSumHash("ab"), HashTableSumHash("ba"));
    // Multiplies by 37 and adds the next byte: (97 * 37 + 98) * 37 + 99 = 136518. Here the high
    // byte counts as unsigned, unlike in the sum hash.
    EXPECT_EQ(HashTableMul37Hash("abc"), 136518u);
    EXPECT_EQ(HashTableMul37Hash("\xE9"), 0xE9u);
}

TEST(HashTable, NewTableHasItsDefaults) {
    TablePtr table(HashTableCreate(9));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(HashTableBucketCount(table.get()), 9);
    EXPECT_EQ(HashTableCount(table.get()), 0);
    EXPECT_EQ(HashTableEmptyCheck(table.get()), 1);
    // These values drive automatic resizing: the ideal number of entries per chain, the average
    // below which the table shrinks (0 turns that off) and the average above which it grows.
    EXPECT_FLOAT_EQ(table->idealRatio, 3.0f);
    EXPECT_FLOAT_EQ(table->lowerRehashThreshold, 0.0f);
    EXPECT_FLOAT_EQ(table->upperRehashThreshold, 15.0f);
    EXPECT_EQ(HashTableLookup(table.get(), "absent"), nullptr);
    EXPECT_EQ(HashTableHasKey(table.get(), "absent"), 0);
    // A null key or value is refused with -1 and nothing is stored, as the final count of 0
    // confirms.
    EXPECT_EQ(HashTableStoreText(table.get(), nullptr, "v"), -1);
    EXPECT_EQ(HashTableStoreText(table.get(), "k", nullptr), -1);
    EXPECT_EQ(HashTableLookup(table.get(), nullptr), nullptr);
    EXPECT_EQ(HashTableCount(table.get()), 0);
}

TEST(HashTable, StoreReplacesAndKeepsCopies) {
    TablePtr table(HashTableCreate(9));
    std::string key = "k";
    std::string value = "a";
    EXPECT_EQ(HashTableStoreText(table.get(), key.c_str(), value.c_str()), 0);
    // Changing the caller's strings after the store shows that the table holds its own copies of
    // both key and value.
    key = "z";
    value = "z";
    EXPECT_STREQ(HashTableLookup(table.get(), "k"), "a");
    EXPECT_EQ(HashTableStoreText(table.get(), "k", "b"), 0);
    // Storing under an existing key swaps the value and adds no second entry, so the old value can
    // no longer be found either.
    EXPECT_EQ(HashTableCount(table.get()), 1);
    EXPECT_STREQ(HashTableLookup(table.get(), "k"), "b");
    EXPECT_EQ(HashTableHasValue(table.get(), "b"), 1);
    EXPECT_EQ(HashTableHasValue(table.get(), "a"), 0);
    EXPECT_EQ(HashTableEmptyCheck(table.get()), 0);

    EXPECT_EQ(HashTableStoreInt(table.get(), "neg", -5), 0);
    EXPECT_EQ(HashTableStoreInt(table.get(), "pos", 12), 0);
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // written as one negated literal.
    EXPECT_EQ(HashTableStoreInt(table.get(), "min", -2147483647 - 1), 0);
    EXPECT_STREQ(HashTableLookup(table.get(), "neg"), "-5");
    EXPECT_STREQ(HashTableLookup(table.get(), "pos"), "12");
    EXPECT_STREQ(HashTableLookup(table.get(), "min"), "-2147483648");
}

TEST(HashTable, NewestEntryOfAChainComesFirst) {
    TablePtr table(HashTableCreate(9));
    HashTableStoreText(table.get(), "ab", "1");
    HashTableStoreText(table.get(), "ba", "2");
    // Both keys have the same sum, 12, and 12 % 9 puts them in chain 3. New entries go in at the
    // head, so "ba" precedes "ab", and lookup must compare keys to tell them apart.
    const uint32_t chain = HashTableSumHash("ab") % 9u;
    EXPECT_EQ(chainKeys(table.get(), chain), "ba ab ");
    EXPECT_STREQ(HashTableLookup(table.get(), "ab"), "1");
    EXPECT_STREQ(HashTableLookup(table.get(), "ba"), "2");
    // The high byte key lands in chain 5 of 9.
    HashTableStoreText(table.get(), "\xE9", "x");
    EXPECT_EQ(chainKeys(table.get(), 5), "\xE9 ");
}

TEST(HashTable, GrowsPastFifteenPerChainAndFindsEveryKey) {
    TablePtr table(HashTableCreate(9));
    // 135 entries in 9 chains average exactly 15, which is not above the limit, so the table must
    // keep its size.
    for (int i = 1; i <= 135; ++i) {
        ASSERT_EQ(HashTableStoreInt(table.get(), ("key" + std::to_string(i)).c_str(), i), 0);
    }
    EXPECT_EQ(HashTableBucketCount(table.get()), 9);
    // The 136th entry raises the average to about 15.1 and triggers the rehash. The new size aims
    // at three entries per chain: 136 / 3 gives 45, and the search for a suitable odd number moves
    // on to 47.
    HashTableStoreInt(table.get(), "key136", 136);
    EXPECT_EQ(HashTableBucketCount(table.get()), 47);
    EXPECT_EQ(HashTableCount(table.get()), 136);
    for (int i = 1; i <= 136; ++i) {
        const char* value = HashTableLookup(table.get(), ("key" + std::to_string(i)).c_str());
        // Must be an ASSERT, since the next line builds a string from the pointer and a null would
        // be undefined.
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(std::string(value), std::to_string(i));
    }
    // Every entry sits in the chain of its hash.
    for (int32_t chain = 0; chain < table->numOfBuckets; ++chain) {
        for (const HashTableEntry* e = table->buckets[chain]; e != nullptr; e = e->next) {
            // Lookup searches only the chain its key hashes to, so an entry left in its old chain
            // after growth would be lost even though it is still counted.
            EXPECT_EQ(HashTableSumHash(e->key) % 47u, static_cast<uint32_t>(chain));
        }
    }

    // Repeats the boundary with another size: 150 in 10 chains is exactly 15, and 151 tips it. 151
    // / 3 gives 50, from which the search ends at 53.
    TablePtr ten(HashTableCreate(10));
    for (int i = 1; i <= 150; ++i)
        HashTableStoreInt(ten.get(), ("k" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(HashTableBucketCount(ten.get()), 10);
    HashTableStoreInt(ten.get(), "k151", 151);
    EXPECT_EQ(HashTableBucketCount(ten.get()), 53);
}

TEST(HashTable, IdealCountsSkipSmallOddDivisors) {
    struct Case {
        int entries;
        int32_t buckets;
    };
    for (const Case& c : {Case{0, 5}, Case{17, 5}, Case{136, 47}, Case{151, 53}, Case{1000, 337},
                          Case{3000, 1009}}) {
        TablePtr table(HashTableCreate(1));
        // Without this, the single bucket would be rehashed during filling once it passed 15
        // entries, and the explicit call below would not be the only resize.
        HashTableSetIdealRatio(table.get(), 3.0f, 0.0f, 0.0f);  // no automatic growth
        for (int i = 0; i < c.entries; ++i) {
            HashTableStoreInt(table.get(), std::to_string(i).c_str(), i);
        }
        // Zero asks the table to choose its size from the entry count. The quotient is rounded
        // down, so 17 / 3 gives 5, and 5 is also the result for an empty table. 1000 / 3 gives
        // 333, and 337 is the first candidate accepted.
        HashTableRehash(table.get(), 0);
        EXPECT_EQ(HashTableBucketCount(table.get()), c.buckets) << c.entries << " entries";
        EXPECT_EQ(HashTableCount(table.get()), c.entries);
    }
}

TEST(HashTable, RehashClearAndDelete) {
    TablePtr table(HashTableCreate(9));
    HashTableRehash(table.get(), 9);
    EXPECT_EQ(HashTableBucketCount(table.get()), 9);
    // An empty table asked to choose for itself goes down to 5 chains, which is also the size the
    // rest of this test works with.
    HashTableRehash(table.get(), 0);
    EXPECT_EQ(HashTableBucketCount(table.get()), 5);

    // Forty entries in 5 chains average 8, below the growth limit, so the bucket count stays put
    // while filling.
    for (int i = 0; i < 40; ++i) HashTableStoreInt(table.get(), std::to_string(i).c_str(), i);
    // Deleting an absent key changes nothing and reports no error.
    HashTableDelete(table.get(), "absent");
    EXPECT_EQ(HashTableCount(table.get()), 40);
    const int32_t buckets = HashTableBucketCount(table.get());
    for (int i = 0; i < 39; ++i) HashTableDelete(table.get(), std::to_string(i).c_str());
    EXPECT_EQ(HashTableCount(table.get()), 1);
    EXPECT_EQ(HashTableBucketCount(table.get()), buckets);  // never shrinks by default
    EXPECT_EQ(HashTableHasKey(table.get(), "0"), 0);
    EXPECT_STREQ(HashTableLookup(table.get(), "39"), "39");

    HashTableClear(table.get());
    EXPECT_EQ(HashTableCount(table.get()), 0);
    EXPECT_EQ(HashTableBucketCount(table.get()), 5);
    EXPECT_EQ(HashTableHasKey(table.get(), "39"), 0);
}

TEST(HashTable, InstalledFunctionsAreUsed) {
    TablePtr table(HashTableCreate(7));
    // Installed while the table is empty, because entries are placed by the hash in force when
    // they are stored. 136518 % 7 is 4, so the key must sit in chain 4.
    HashTableSetHashFunction(table.get(), HashTableMul37Hash);
    HashTableStoreText(table.get(), "abc", "v");
    EXPECT_EQ(chainKeys(table.get(), 136518u % 7u), "abc ");

    // A hash and a comparison that ignore letter case: "ABC" finds the entry of "abc", which
    // the default comparison never does, and "abd" in the same chain is still told apart.
    TablePtr folded(HashTableCreate(7));
    // The hash has to agree with the comparison installed below: keys that compare equal must hash
    // alike, or "ABC" would be sought in a different chain from "abc". The lambda captures
    // nothing, so it converts to a plain function pointer.
    HashTableSetHashFunction(folded.get(), [](const char* key) {
        uint32_t h = 0;
        for (; *key; ++key) h = h * 31 + static_cast<uint32_t>(std::tolower(*key));
        // 31 is odd, so this is the parity of the letter codes' sum: "abc" (294) goes to chain 0,
        // "xyz" (363) and "abd" (295) to chain 1. Looking up "abd" therefore compares it with
        // "xyz".
        return h % 2;  // two chains, so that keys share them
    });
    // The function follows strcmp: 0 means equal.
    HashTableSetKeyComparisonFunction(
        folded.get(), [](const char* a, const char* b) { return strcasecmp(a, b); });
    HashTableStoreText(folded.get(), "abc", "v");
    HashTableStoreText(folded.get(), "ABC", "w");  // the same key: replaces the value
    HashTableStoreText(folded.get(), "xyz", "u");
    EXPECT_EQ(HashTableCount(folded.get()), 2);
    EXPECT_STREQ(HashTableLookup(folded.get(), "aBc"), "w");
    EXPECT_EQ(HashTableLookup(folded.get(), "abd"), nullptr);
    EXPECT_EQ(HashTableHasKey(folded.get(), "XYZ"), 1);
    TablePtr plain(HashTableCreate(7));
    HashTableStoreText(plain.get(), "abc", "v");
    EXPECT_EQ(HashTableLookup(plain.get(), "ABC"), nullptr);
}

TEST(HashTableDeathTest, RequirementsStopTheProgram) {
    // The death checks run the call in a child process and match its error output, so the table in
    // this process stays usable for the next one. The patterns are the texts of the violated
    // conditions.
    EXPECT_DEATH(HashTableCreate(0), "numOfBuckets > 0");
    TablePtr table(HashTableCreate(3));
    // Zero is allowed here, since it means "choose the size"; only negative counts stop the
    // program.
    EXPECT_DEATH(HashTableRehash(table.get(), -1), "numOfBuckets >= 0");
    EXPECT_DEATH(HashTableSetIdealRatio(table.get(), 0.0f, 0.0f, 0.0f), "idealRatio > 0.0");
    // Equal values are refused as well: the shrink limit must lie strictly below the ideal ratio.
    EXPECT_DEATH(HashTableSetIdealRatio(table.get(), 3.0f, 3.0f, 0.0f),
                 "lowerRehashThreshold < idealRatio");
    // An upper limit of 0 would pass, as it turns growth off, but 2 lies below the ideal of 3. The
    // pattern is a regular expression, so the bars are escaped to match literally.
    EXPECT_DEATH(HashTableSetIdealRatio(table.get(), 3.0f, 0.0f, 2.0f),
                 "upperRehashThreshold == 0.0 \\|\\| upperRehashThreshold > idealRatio");
    EXPECT_DEATH(HashTableSetHashFunction(table.get(), nullptr), "hashFunction != NULL");
}

}  // namespace
