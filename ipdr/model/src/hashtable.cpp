// Chained hash table from text keys to text values (hashtable module).
#include "ipdr/hashtable.h"

#include <errno.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Stops the program with the C library's assertion message.
[[noreturn]] void requirementFailed(const char* expression, const char* file, unsigned line,
                                    const char* function) {
    std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", program_invocation_short_name,
                 file, line, function, expression);
    // abort does not promise to flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// A requirement of the table's operations, checked in every build (also without asserts).
#define HASHTABLE_REQUIRE(expression)    \
    ((expression) ? static_cast<void>(0) \
                  : requirementFailed(#expression, __FILE__, __LINE__, __func__))

constexpr float kIdealRatio = 3.0f;
// With zero as the lower threshold, deletions do not shrink the table.
constexpr float kLowerRehashThreshold = 0.0f;
constexpr float kUpperRehashThreshold = 15.0f;
constexpr int32_t kSmallestBucketCount = 5;
// A composite number without a divisor up to 49 is at least 53 * 53 = 2809, so smaller odd
// candidates that pass are prime. Larger ones may not be, which costs only some spread.
constexpr int32_t kLargestTriedDivisor = 49;

// Gives null when memory runs out. The copy comes from new[], so it must be released with
// delete[], as HashTableFreeText does.
char* copyText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// The bucket count is a parameter because a rehash needs the chain in the new array while the
// table still holds the old count.
uint32_t chainOf(const HashTable* table, const char* key, int32_t numOfBuckets) {
    return table->hashFunction(key) % static_cast<uint32_t>(numOfBuckets);
}

HashTableEntry* findEntry(const HashTable* table, const char* key) {
    HashTableEntry* entry = table->buckets[chainOf(table, key, table->numOfBuckets)];
    while (entry != nullptr && table->keycmp(key, entry->key) != 0) entry = entry->next;
    return entry;
}

void releaseEntry(HashTable* table, HashTableEntry* entry) {
    // A null free function leaves the text alone; only the entry itself is deleted then.
    if (table->keyFree != nullptr) table->keyFree(entry->key);
    if (table->valueFree != nullptr) table->valueFree(entry->value);
    delete entry;
}

void releaseAllEntries(HashTable* table) {
    for (int32_t i = 0; i < table->numOfBuckets; ++i) {
        HashTableEntry* entry = table->buckets[i];
        while (entry != nullptr) {
            // The link is read before the entry is deleted, as it is gone afterwards.
            HashTableEntry* next = entry->next;
            releaseEntry(table, entry);
            entry = next;
        }
        table->buckets[i] = nullptr;
    }
    table->numOfEntries = 0;
}

bool hasSmallOddDivisor(int32_t candidate) {
    for (int32_t divisor = 3; divisor <= kLargestTriedDivisor; divisor += 2) {
        // A divisor equal to the candidate is skipped; otherwise primes such as 5 or 7 would be
        // refused.
        if (divisor != candidate && candidate % divisor == 0) return true;
    }
    return false;
}

// Aims at `idealRatio` entries per bucket, then moves up to the next odd number without a small
// divisor. With 100 entries and ratio 3 the quotient is 33; 33 and 35 have small divisors, so the
// result is 37.
int32_t idealBucketCount(const HashTable* table) {
    const float quotient = static_cast<float>(table->numOfEntries) / table->idealRatio;
    // Keep the count well inside int32 so that the odd-candidate search cannot overflow.
    int32_t candidate = quotient >= 1.0e9f ? 1000000000 : static_cast<int32_t>(quotient);
    if (candidate < kSmallestBucketCount) {
        candidate = kSmallestBucketCount;
    } else {
        candidate |= 1;
    }
    while (hasSmallOddDivisor(candidate)) candidate += 2;
    return candidate;
}

// Takes ownership of `value`: it is stored in the table or, on failure, deleted here, so the
// caller must not release it.
int storeOwnedValue(HashTable* table, const char* key, char* value) {
    HashTableEntry* entry = findEntry(table, key);
    if (entry != nullptr) {
        // An existing key keeps its entry and key text; only the value is exchanged, and the count
        // stays.
        if (table->valueFree != nullptr) table->valueFree(entry->value);
        entry->value = value;
        return 0;
    }
    char* keyCopy = copyText(key);
    auto* newEntry = keyCopy != nullptr ? new (std::nothrow) HashTableEntry{} : nullptr;
    // Both allocations are made before anything is linked, so a failure leaves the table
    // unchanged. Deleting a null key copy does nothing.
    if (newEntry == nullptr) {
        delete[] keyCopy;
        delete[] value;
        return -1;
    }
    const uint32_t chain = chainOf(table, key, table->numOfBuckets);
    newEntry->key = keyCopy;
    newEntry->value = value;
    newEntry->next = table->buckets[chain];
    table->buckets[chain] = newEntry;
    ++table->numOfEntries;
    // An upper threshold of 0 fails this test, which turns growth off.
    if (table->upperRehashThreshold > table->idealRatio) {
        const float ratio =
            static_cast<float>(table->numOfEntries) / static_cast<float>(table->numOfBuckets);
        // With 5 buckets, 75 entries give a ratio of exactly 15 and change nothing; the 76th
        // starts a rehash to 29 buckets.
        if (table->upperRehashThreshold < ratio) HashTableRehash(table, 0);
    }
    return 0;
}

}  // namespace

void HashTableFreeText(char* text) {
    delete[] text;
}

HashTable* HashTableCreate(int32_t numOfBuckets) {
    HASHTABLE_REQUIRE(numOfBuckets > 0);
    auto* table = new (std::nothrow) HashTable{};
    if (table == nullptr) return nullptr;
    // The trailing parentheses set the buckets to null, which marks empty chains.
    table->buckets = new (std::nothrow) HashTableEntry*[numOfBuckets]();
    if (table->buckets == nullptr) {
        delete table;
        return nullptr;
    }
    table->numOfBuckets = numOfBuckets;
    table->numOfEntries = 0;
    table->idealRatio = kIdealRatio;
    table->lowerRehashThreshold = kLowerRehashThreshold;
    table->upperRehashThreshold = kUpperRehashThreshold;
    table->keycmp = std::strcmp;
    table->valuecmp = std::strcmp;
    table->hashFunction = HashTableSumHash;
    table->keyFree = HashTableFreeText;
    table->valueFree = HashTableFreeText;
    return table;
}

void HashTableFree(HashTable* hashTable) {
    if (hashTable == nullptr) return;
    releaseAllEntries(hashTable);
    delete[] hashTable->buckets;
    delete hashTable;
}

// Stores copies of both texts, so the caller's own may change or go away afterwards. Returns -1 on
// a null argument or failed allocation.
int HashTableStoreText(HashTable* hashTable, const char* key, const char* value) {
    if (hashTable == nullptr || key == nullptr || value == nullptr) return -1;
    char* valueCopy = copyText(value);
    if (valueCopy == nullptr) return -1;
    return storeOwnedValue(hashTable, key, valueCopy);
}

int HashTableStoreInt(HashTable* hashTable, const char* key, int32_t value) {
    if (hashTable == nullptr || key == nullptr) return -1;
    // The longest value, -2147483648, needs 11 characters and the closing zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return HashTableStoreText(hashTable, key, text);
}

// The text returned still belongs to the table. It lasts until the key's value is replaced or the
// entry is removed; a rehash does not move it.
const char* HashTableLookup(const HashTable* hashTable, const char* key) {
    if (hashTable == nullptr || key == nullptr) return nullptr;
    const HashTableEntry* entry = findEntry(hashTable, key);
    return entry != nullptr ? entry->value : nullptr;
}

int HashTableHasKey(const HashTable* hashTable, const char* key) {
    if (hashTable == nullptr || key == nullptr) return 0;
    return findEntry(hashTable, key) != nullptr ? 1 : 0;
}

// Values are not hashed, so this walks the chains until a match is found, and its cost grows with
// the table.
int HashTableHasValue(const HashTable* hashTable, const char* value) {
    if (hashTable == nullptr || value == nullptr) return 0;
    for (int32_t i = 0; i < hashTable->numOfBuckets; ++i) {
        for (const HashTableEntry* entry = hashTable->buckets[i]; entry != nullptr;
             entry = entry->next) {
            if (hashTable->valuecmp(value, entry->value) == 0) return 1;
        }
    }
    return 0;
}

void HashTableDelete(HashTable* hashTable, const char* key) {
    if (hashTable == nullptr || key == nullptr) return;
    // `link` is the address of the pointer that leads to the entry, so the first entry of a chain
    // is unlinked just like a later one.
    HashTableEntry** link = &hashTable->buckets[chainOf(hashTable, key, hashTable->numOfBuckets)];
    while (*link != nullptr && hashTable->keycmp(key, (*link)->key) != 0) link = &(*link)->next;
    if (*link == nullptr) return;
    HashTableEntry* entry = *link;
    *link = entry->next;
    releaseEntry(hashTable, entry);
    --hashTable->numOfEntries;
    if (hashTable->lowerRehashThreshold > 0.0f) {
        const float ratio = static_cast<float>(hashTable->numOfEntries) /
                            static_cast<float>(hashTable->numOfBuckets);
        if (hashTable->lowerRehashThreshold > ratio) HashTableRehash(hashTable, 0);
    }
}

void HashTableClear(HashTable* hashTable) {
    releaseAllEntries(hashTable);
    // Returns to 5 buckets, whatever count the table was created with. No entry has to move, and
    // if the new array cannot be had, the old one remains usable.
    HashTableRehash(hashTable, kSmallestBucketCount);
}

int HashTableEmptyCheck(const HashTable* hashTable) {
    return hashTable->numOfEntries == 0 ? 1 : 0;
}

int32_t HashTableCount(const HashTable* hashTable) {
    return hashTable->numOfEntries;
}

int32_t HashTableBucketCount(const HashTable* hashTable) {
    return hashTable->numOfBuckets;
}

void HashTableSetKeyComparisonFunction(HashTable* hashTable, HashTableCompareFunction keycmp) {
    HASHTABLE_REQUIRE(keycmp != NULL);
    hashTable->keycmp = keycmp;
}

void HashTableSetValueComparisonFunction(HashTable* hashTable, HashTableCompareFunction valuecmp) {
    HASHTABLE_REQUIRE(valuecmp != NULL);
    hashTable->valuecmp = valuecmp;
}

// Stored entries stay in the chains the old function chose, so a new one should be set while the
// table is empty; otherwise lookups may search the wrong chain.
void HashTableSetHashFunction(HashTable* hashTable, HashTableHashFunction hashFunction) {
    HASHTABLE_REQUIRE(hashFunction != NULL);
    hashTable->hashFunction = hashFunction;
}

// The functions apply to texts stored earlier as well, so they must suit the new[] copies that the
// table makes. Null is accepted and means that the texts are not released.
void HashTableSetFreeFunctions(HashTable* hashTable, HashTableFreeFunction keyFree,
                               HashTableFreeFunction valueFree) {
    hashTable->keyFree = keyFree;
    hashTable->valueFree = valueFree;
}

void HashTableRehash(HashTable* hashTable, int32_t numOfBuckets) {
    HASHTABLE_REQUIRE(numOfBuckets >= 0);
    // Zero asks for the count that suits the present number of entries.
    if (numOfBuckets == 0) numOfBuckets = idealBucketCount(hashTable);
    if (numOfBuckets == hashTable->numOfBuckets) return;
    auto** buckets = new (std::nothrow) HashTableEntry*[numOfBuckets]();
    // Without memory the old array stays in use; chains are then longer, but nothing is lost.
    if (buckets == nullptr) return;
    for (int32_t i = 0; i < hashTable->numOfBuckets; ++i) {
        HashTableEntry* entry = hashTable->buckets[i];
        while (entry != nullptr) {
            HashTableEntry* next = entry->next;
            const uint32_t chain = chainOf(hashTable, entry->key, numOfBuckets);
            // Entries are relinked, not copied, so pointers to their texts stay valid. Their order
            // within a chain may change.
            entry->next = buckets[chain];
            buckets[chain] = entry;
            entry = next;
        }
    }
    delete[] hashTable->buckets;
    hashTable->buckets = buckets;
    hashTable->numOfBuckets = numOfBuckets;
}

// Only sets the limits; they are first applied at the next store of a new key or the next
// deletion. An upper threshold of 0 stops growth, and a lower one of 0 or less stops shrinking.
void HashTableSetIdealRatio(HashTable* hashTable, float idealRatio, float lowerRehashThreshold,
                            float upperRehashThreshold) {
    HASHTABLE_REQUIRE(idealRatio > 0.0);
    HASHTABLE_REQUIRE(lowerRehashThreshold < idealRatio);
    HASHTABLE_REQUIRE(upperRehashThreshold == 0.0 || upperRehashThreshold > idealRatio);
    hashTable->idealRatio = idealRatio;
    hashTable->lowerRehashThreshold = lowerRehashThreshold;
    hashTable->upperRehashThreshold = upperRehashThreshold;
}

uint32_t HashTableSumHash(const char* key) {
    uint32_t sum = 0;
    for (const char* byte = key; *byte != '\0'; ++byte) {
        // Bytes count as signed on each platform, so 0xFF adds -1 and the sum wraps modulo 2^32.
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*byte)));
    }
    // Dropping four bits puts nearby sums together: "a" (97) and "o" (111) both give 6.
    return sum >> 4;
}

uint32_t HashTableMul37Hash(const char* key) {
    uint32_t hash = 0;
    for (const char* byte = key; *byte != '\0'; ++byte) {
        // The order of the bytes matters here, unlike in the sum: "ab" gives 97 * 37 + 98 = 3687
        // and "ba" 3723. Bytes count as unsigned, and overflow wraps.
        hash = hash * 37u + static_cast<unsigned char>(*byte);
    }
    return hash;
}
