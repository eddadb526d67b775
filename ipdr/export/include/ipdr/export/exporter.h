// The exporter run: command line, group creation and removal, filing and rotation.
#pragma once

#include <cstdint>

#include "ipdr/export/capability.h"
#include "ipdr/export/control_files.h"
#include "ipdr/export/error_list.h"
#include "ipdr/export/groups.h"

// One run of the ipdr_exporter program; returns the exit status (0, or -1).
int exporterMain(int argc, char* argv[]);

// Adds a group for `alias` to the file, rewrites the capability file and creates the
// group directory; 0, or 1 when the group could not be added or the file not written.
int createGroup(CapabilityFile* file, const char* alias, ListErrorNode* list);

// Deletes the alias's group, rewrites the capability file and removes the group
// directory; 0 when done, 1 when the group was not there or the file could not be written
// (the directory then stays), or when the directory could not be removed whole (the next
// run removes the rest). The directory is marked as being removed before the file is
// rewritten, so that a run stopped part way is finished by the next one.
int removeGroup(CapabilityFile* file, const char* alias, ListErrorNode* list);

// Copies the source file (a regular input data file) into the target, created or
// truncated; 0, or -1.
int copyFile(const char* source, const char* target);

// After a document was filed: closes a full control file, advances the range file and
// deletes the oldest control file with its documents once ten are kept.
void rotateControlFile(ControlFile* file, SubscriptionGroup* group);

// last - first (0 when they are equal).
int32_t sequenceDistance(int32_t first, int32_t last);
