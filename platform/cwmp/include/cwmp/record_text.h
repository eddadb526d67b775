// A TR-069 record as the text cwmp_client prints, one "name value" line per field:
//   event 1
//   port0.packets_sent 1500        (ports 0 and 1 always, port 2 when not all zero)
//   port0.codec PCMU
//   test.request 1
//   port0.unnamed 60:0000002a      (bytes outside the named fields that are not zero)
#pragma once

#include <string>

namespace cwmp {

// The text of the kRecordSize bytes at `record`.
std::string recordText(const unsigned char* record);

}  // namespace cwmp
