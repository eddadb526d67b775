// Filing a CSV or JSON document: the input file copied whole to the document path.
#include <fcntl.h>
#include <unistd.h>

#include "atomic_file.h"
#include "ipdr/export/exporter.h"
#include "onu/atomic_file.h"

int copyFile(const char* source, const char* target) {
    if (!source || !target) return -1;
    onu::UniqueFd in(ipdr::detail::openInputFile(source));
    if (in.get() < 0) return -1;
    onu::UniqueFd out(::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) return -1;
    bool copied = ipdr::detail::copyRegularFile(in.get(), out.get(), ipdr::detail::kMaxInputFile);
    return out.close() && copied ? 0 : -1;
}
