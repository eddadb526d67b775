// Process-wide state of the schema lookup reader: its schema version, the count of version
// attributes read and whether a document context's version has been set from it.
#pragma once

#include <string>

namespace ipdr::detail {

// "", "3.1" or "3.5".
std::string& lookupSchemaVersion();
// Counts one more version attribute and returns the count so far.
int countLookupVersionAttribute();
// true only on the first call of the process (the first completed file).
bool takeContextVersionTurn();

}  // namespace ipdr::detail
