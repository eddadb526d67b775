// Filing a CSV or JSON document: the input file copied whole to the document path.
#include "atomic_file.h"
#include "ipdr/export/exporter.h"

int copyFile(const char* source, const char* target) {
    if (!source || !target) return -1;
    // The copy replaces the target whole and is synced before the run lists it.
    return ipdr::detail::copyFileAtomically(source, target) ? 0 : -1;
}
