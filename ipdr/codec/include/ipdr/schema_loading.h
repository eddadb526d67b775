// Document schema loading: loads the service definitions of one document into the context's
// Schema, after checking the document's namespaces against its default namespace.
#pragma once

#include "ipdr/context.h"
#include "ipdr/records.h"

// Checks the namespaces (86: an entry without ID whose URI is not the default, compared
// without regard to case; 91: an entry with an ID whose URI is the default) and loads one
// SchemaLookup per service-definition URI, in order. 0, or 2 with 20 (missing context, URI list
// or default URI), 86, 91, 87 (a schema without service type) or the lookup reader's code
// (recorded under "generateSchemaDescriptor").
int setSchemaData(IPDRCommonParameters* context, ListNameSpaceInfo* nameSpaces,
                  ListServiceDefinitionURI* serviceDefinitionURIs, const char* defaultNameSpaceURI,
                  int* errorCode);
