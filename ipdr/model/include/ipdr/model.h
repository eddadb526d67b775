// The IPDR data model and schema: every public header of the model library.
#pragma once

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/hashtable.h"
#include "ipdr/lookup_reader.h"
#include "ipdr/records.h"
#include "ipdr/schema.h"
#include "ipdr/schema_reader.h"
#include "ipdr/typekey.h"
#include "ipdr/uuid.h"
#include "ipdr/validation.h"
#include "ipdr/values.h"
