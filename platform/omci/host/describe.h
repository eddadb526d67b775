// The host's --describe listing: every table that plug-ins registered, as the framework
// received it.
#pragma once

namespace onu::omci::host {

// Prints, for each table registered by a plug-in (in index order): the description's
// fields, the index variable, the filled operation slots and the AVC callback, each
// attribute's fields with the offset the framework derives, and the default row in hex.
void describeTables();

}  // namespace onu::omci::host
