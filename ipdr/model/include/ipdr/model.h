// The IPDR data model and schema: every public header of the model library but the two
// schema readers (ipdr/schema_reader.h, ipdr/lookup_reader.h), which need expat.
#pragma once

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/hashtable.h"
#include "ipdr/records.h"
#include "ipdr/schema.h"
#include "ipdr/typekey.h"
#include "ipdr/uuid.h"
#include "ipdr/validation.h"
#include "ipdr/values.h"
