// Chained hash table from text keys to text values, growing by rehash.
#pragma once

#include <cstdint>

using HashTableCompareFunction = int (*)(const char*, const char*);
using HashTableHashFunction = uint32_t (*)(const char*);
using HashTableFreeFunction = void (*)(char*);

struct HashTableEntry {
    char* key;    // owned; released through keyFree
    char* value;  // owned; released through valueFree
    HashTableEntry* next;
};

struct HashTable {
    int32_t numOfBuckets;
    int32_t numOfEntries;
    HashTableEntry** buckets;
    float idealRatio;
    float lowerRehashThreshold;
    float upperRehashThreshold;
    HashTableCompareFunction keycmp;
    HashTableCompareFunction valuecmp;
    HashTableHashFunction hashFunction;
    HashTableFreeFunction keyFree;
    HashTableFreeFunction valueFree;
};

// A new empty table; requires numOfBuckets > 0. NULL when memory runs out.
HashTable* HashTableCreate(int32_t numOfBuckets);
// Releases every key and value (through the free functions), the entries and the table.
void HashTableFree(HashTable* hashTable);
// Stores a copy of the value under a copy of the key (replacing the value of a stored key).
// 0; -1 when memory runs out or an argument is missing (table unchanged). The lookups treat a
// missing key as absent.
int HashTableStoreText(HashTable* hashTable, const char* key, const char* value);
// As HashTableStoreText with the value's decimal text.
int HashTableStoreInt(HashTable* hashTable, const char* key, int32_t value);
// The table's own value text for the key, or NULL.
const char* HashTableLookup(const HashTable* hashTable, const char* key);
int HashTableHasKey(const HashTable* hashTable, const char* key);
int HashTableHasValue(const HashTable* hashTable, const char* value);
// Removes the key's entry when there is one.
void HashTableDelete(HashTable* hashTable, const char* key);
// Removes every entry and rehashes to 5 chains.
void HashTableClear(HashTable* hashTable);
int HashTableEmptyCheck(const HashTable* hashTable);
int32_t HashTableCount(const HashTable* hashTable);
int32_t HashTableBucketCount(const HashTable* hashTable);
void HashTableSetKeyComparisonFunction(HashTable* hashTable, HashTableCompareFunction keycmp);
void HashTableSetValueComparisonFunction(HashTable* hashTable, HashTableCompareFunction valuecmp);
void HashTableSetHashFunction(HashTable* hashTable, HashTableHashFunction hashFunction);
// NULL means that such texts are not released by the table.
void HashTableSetFreeFunctions(HashTable* hashTable, HashTableFreeFunction keyFree,
                               HashTableFreeFunction valueFree);
// Redistributes the entries over numOfBuckets chains (0: the ideal count).
void HashTableRehash(HashTable* hashTable, int32_t numOfBuckets);
void HashTableSetIdealRatio(HashTable* hashTable, float idealRatio, float lowerRehashThreshold,
                            float upperRehashThreshold);
// The default hash: byte sum (bytes signed) shifted right by 4.
uint32_t HashTableSumHash(const char* key);
// h = h * 37 + byte over the unsigned bytes.
uint32_t HashTableMul37Hash(const char* key);
// Releases a key or value text made by the table (the default free function).
void HashTableFreeText(char* text);
