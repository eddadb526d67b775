// Element events of a schema file kept from one reader's parse for the next reader of the same
// file: a document run reads each schema with both schema readers, one after the other, and
// the file is parsed once. Events are kept only from a parse that succeeded, and replayed
// only to a reader of the same file unchanged (device, inode, size, change time and a digest
// of its bytes); a replay uses them up.
#pragma once

#include <expat.h>

#include <string_view>

#include "schema_file_input.h"

namespace ipdr::detail {

// The handlers and user data of the reader whose parse keeps events.
struct SchemaParseHandlers {
    void* userData = nullptr;
    XML_StartElementHandler start = nullptr;
    XML_EndElementHandler end = nullptr;
    XML_CharacterDataHandler text = nullptr;
};

// The elements the service-type reader looks at: the only events worth keeping for it.
bool serviceTypeReaderElement(std::string_view name);

// SchemaFile::parse with the reader's handlers; the start and end events of the elements
// that `keep` names are kept for the file when the parse succeeds.
int parseKeepingElements(SchemaFile& file, XML_Parser parser, const SchemaParseHandlers& handlers,
                         bool (*keep)(std::string_view), int noMemoryCode, int readErrorCode);

// Hands the events kept for the file to the handlers, in order, and drops them. False when no
// events are kept for the file as it is now (the file is then at its start, to be parsed).
bool replayKeptElements(SchemaFile& file, void* userData, XML_StartElementHandler start,
                        XML_EndElementHandler end);

}  // namespace ipdr::detail
