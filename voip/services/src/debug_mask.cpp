// The process-wide debug mask.
#include "callmgr/debug_mask.h"

extern "C" {
int qlx_debug_mask = 15;
}
