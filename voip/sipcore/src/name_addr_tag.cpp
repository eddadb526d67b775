// The tag of a From or To: what tells the two ends of a dialog apart.
#include "sipcore/name_addr.h"
#include "sipcore/url.h"

const sipc_param_record* sipc_name_addr_tag_param(const sipc_name_addr* record) {
    sipc_param_record* tag = nullptr;
    if (record == nullptr || sipc_param_list_find(&record->params, "tag", &tag) != 0)
        return nullptr;
    return tag;
}

const char* sipc_name_addr_tag(const sipc_name_addr* record) {
    const sipc_param_record* tag = sipc_name_addr_tag_param(record);
    return tag != nullptr ? tag->value : nullptr;
}
