// Shared by the header formatters: the ";name=value" text of a parameter list.
#pragma once

#include "sipcore/list.h"

namespace sipc_detail {

class TextBuilder;
// Appends ";name=value" or ";name" for each parameter, in list order.
void appendParams(TextBuilder& out, const sipc_list_head& params);

}  // namespace sipc_detail
